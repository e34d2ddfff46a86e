#!/usr/bin/env bash
# Sets up everything, builds every preset and runs every test. The time of
# each phase is printed on a line of its own ("== time build asan 73 s"),
# so that the log shows where the time goes. Arguments go to every ctest
# run (-E REGEX leaves tests out).
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$src"
# The processors this process may use (taskset included).
jobs=$(nproc)
total=$SECONDS

# Runs "$@" as the phase named $1 and prints its time; returns its status.
phase() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "== time $name $((SECONDS - start)) s"
  return $status
}

phase install bash scripts/install-deps.sh test

# A Wine prefix of our own, made once, for the tests that run the DLL:
# made while the builds run.
export WINEPREFIX="$src/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p build
make_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
}
phase wineprefix make_prefix > build/wineprefix.log 2>&1 &
prefix=$!

# The five builds at once, sharing $jobs compilers (scripts/build-all.mk).
echo "== build fuzz asan tsan default windows"
phase builds make --no-print-directory -j "$jobs" -f scripts/build-all.mk
wait $prefix || true
cat build/wineprefix.log

# Each test preset as many tests at once as the processors that the
# configure step saw (test-resources.json): one each, two for a few
# (tests/schedule.cmake).
# The fuzz tests time nothing: they run beside the sanitizer presets, but
# not beside the default preset, whose memory comparisons run last and need
# the machine to themselves. On a machine of fewer than four processors
# those comparisons skip, and many of the default preset's tests wait on a
# volume, a package or a capped run more than they compute: there the fuzz
# tests start with the default preset, at the lowest priority, and take the
# time that its tests leave.
fuzz_tests() {
  phase "test fuzz" "$@" ctest --preset fuzz "${ctest_args[@]}" > build/fuzz-tests.log 2>&1
}
ctest_args=("$@")
status=0
fuzz=""
for preset in default asan tsan; do
  if [ -z "$fuzz" ] && [ $preset = default ] && [ "$jobs" -lt 4 ]; then
    fuzz_tests nice -n 19 &
    fuzz=$!
  elif [ -z "$fuzz" ] && [ $preset = asan ]; then
    fuzz_tests &
    fuzz=$!
  fi
  echo "== test $preset"
  phase "test $preset" ctest --preset "$preset" "$@" || status=1
  bash scripts/skipped-tests.sh "build/$preset" || status=1
done
echo "== test fuzz (run beside the other tests)"
fuzz_status=0
wait $fuzz || fuzz_status=$?
cat build/fuzz-tests.log
bash scripts/skipped-tests.sh build/fuzz || status=1
[ $fuzz_status = 0 ] || status=1
echo "== time all $((SECONDS - total)) s"
exit $status
