# The five builds of scripts/test-all.sh as one parallel step: make -jN -f
# scripts/build-all.mk, from the source folder. Each build's own make joins
# this make's job slots, so N compilers run in all, whichever build they
# belong to, and a build that ends early leaves its slots to the others.
# Each build's output is in build/<preset>.log, shown when it fails.
#
PRESETS := fuzz asan tsan default windows
# A parallel level of its own would take each build out of the shared slots.
unexport CMAKE_BUILD_PARALLEL_LEVEL

all: $(PRESETS)

$(PRESETS):
	@mkdir -p build
	+@start=$$(date +%s); \
	if cmake --preset $@ > build/$@.log 2>&1 && cmake --build --preset $@ >> build/$@.log 2>&1; then \
	  echo "== time build $@ $$(( $$(date +%s) - start )) s"; \
	else \
	  cat build/$@.log; echo "== build $@ failed, after $$(( $$(date +%s) - start )) s"; exit 1; \
	fi

.PHONY: all $(PRESETS)
