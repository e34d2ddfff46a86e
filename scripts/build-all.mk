# The five builds of scripts/test-all.sh as one parallel step: make -jN -f
# scripts/build-all.mk, from the source folder. Each build's own make joins
# this make's job slots, so N compilers run in all, whichever build they
# belong to, and a build that ends early leaves its slots to the others.
# Each build's output is in build/<preset>.log, shown when it fails.
#
# The fuzz preset's tests need only its build, which is the first to end,
# and time nothing: they run while the other builds go on, with the ctest
# arguments in build/ctest-args (NUL-separated), their output in
# build/fuzz-tests.log and their exit status in build/fuzz-tests.status.
PRESETS := asan tsan default windows fuzz
# A parallel level of its own would take each build out of the shared slots.
unexport CMAKE_BUILD_PARALLEL_LEVEL

all: $(PRESETS) fuzz-tests

$(PRESETS):
	@mkdir -p build
	+@start=$$(date +%s); \
	if cmake --preset $@ > build/$@.log 2>&1 && cmake --build --preset $@ >> build/$@.log 2>&1; then \
	  echo "== time build $@ $$(( $$(date +%s) - start )) s"; \
	else \
	  cat build/$@.log; echo "== build $@ failed, after $$(( $$(date +%s) - start )) s"; exit 1; \
	fi

fuzz-tests: fuzz
	@start=$$(date +%s); touch build/ctest-args; \
	xargs -0 -a build/ctest-args ctest --preset fuzz > build/fuzz-tests.log 2>&1; \
	echo $$? > build/fuzz-tests.status; \
	echo "== time test fuzz $$(( $$(date +%s) - start )) s" >> build/fuzz-tests.log

.PHONY: all $(PRESETS) fuzz-tests
