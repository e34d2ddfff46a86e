#!/usr/bin/env bash
# The tests that compare timings of real runs on this machine, each run
# TRIES times in a row (30 by default), and the distribution of the figure
# that decides each:
#   - the memory comparison beside the bandwidth load: the count of memory
#     figures marked worse (the test needs at least 1) and the memory
#     geometric mean;
#   - the CPU comparison capped at half a processor: the CPU geometric mean
#     (the test needs below 0.8) and the highest bound of a CPU ratio's
#     interval (below 0.9).
# Prints each try's line, then the minimum, median and maximum of each
# figure and how far the worst try lies from the threshold.
#
#   bench/real-machine-tests.sh [TRIES]     (TESTS=REGEX to pick; taskset to pin)
#
# The test program is copied first, so that a build meanwhile changes
# nothing of the tries.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tries=${1:-30}
filter=${TESTS:-CompareSetsTest.*}
tests=$src/build/default/tests/e2e_tests
[ -x "$tests" ] || { echo "real-machine-tests: build the default preset first" >&2; exit 1; }
log=$(mktemp)
copy=$(mktemp -d)
trap 'rm -rf "$log" "$copy"' EXIT
cp "$tests" "$copy/e2e_tests"
tests=$copy/e2e_tests
failed=0
for ((t = 1; t <= tries; t++)); do
  if ! (cd "$src/build/default/tests" && "$tests" --gtest_filter="$filter" --gtest_brief=1) > "$log.try" 2>&1; then
    failed=$((failed + 1))
    echo "try $t FAILED:"
    cat "$log.try"
  fi
  grep -E "^(memspeed beside|speed capped)" "$log.try" | sed "s/^/try $t: /" | tee -a "$log" || true
  grep -E "SKIPPED|skipped" "$log.try" | sed "s/^/try $t: /" || true
done
rm -f "$log.try"
/usr/bin/python3 - "$log" "$tries" "$failed" <<'PY'
import re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
def summary(name, values, threshold, above):
    if not values:
        return
    worst = min(values) if above else max(values)
    print(f"{name}: {len(values)} tries, min {min(values):.3f}, median {statistics.median(values):.3f}, "
          f"max {max(values):.3f}; threshold {threshold} ({'at least' if above else 'below'}), worst try "
          f"{worst:.3f}, {abs(worst - threshold):.3f} from it")
worse = [int(m.group(1)) for l in lines if (m := re.search(r"memory geometric mean [0-9.e-]+, (\d+) worse", l))]
mem = [float(m.group(1)) for l in lines if (m := re.search(r"memory geometric mean ([0-9.e-]+)", l))]
cpu = [float(m.group(1)) for l in lines if (m := re.search(r"CPU geometric mean ([0-9.e-]+)", l))]
bound = [float(m.group(1)) for l in lines if (m := re.search(r"highest ratio interval bound ([0-9.e-]+)", l))]
summary("memory figures worse", worse, 1, True)
summary("memory geometric mean", mem, 1.0, False)
summary("CPU geometric mean", cpu, 0.8, False)
summary("CPU highest ratio interval bound", bound, 0.9, False)
print(f"failed tries: {sys.argv[3]} of {sys.argv[2]}")
PY
