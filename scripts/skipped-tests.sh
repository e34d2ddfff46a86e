#!/usr/bin/env bash
# skipped-tests.sh BUILD_DIR: after a ctest run in BUILD_DIR, prints every
# test that ctest counted as skipped, each with its reason, or "no test
# skipped". Read from BUILD_DIR/Testing/Temporary/LastTest.log:
# - a GoogleTest test skips with "FILE:LINE: Skipped", the reason's lines,
#   then "[  SKIPPED ] NAME" (and ctest notes that its skip expression
#   matched);
# - any other test skips with a line "Skipped: REASON" and the status that
#   its SKIP_RETURN_CODE names (ctest logs it as passed).
# Exit status 0; 1 when a test was skipped and CI is set (anything but "",
# 0 or false), since there every prerequisite is installed, unless its
# reason starts with "too small a machine: " (tests/support/prerequisite.h);
# 2 without a log.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: skipped-tests.sh BUILD_DIR" >&2
  exit 2
fi
log=$1/Testing/Temporary/LastTest.log
if [ ! -r "$log" ]; then
  echo "skipped-tests.sh: no ctest run in $1 (no $log)" >&2
  exit 2
fi

# The skipped tests as printed, each reason line under its test.
skipped=$(awk '
  function flush() {
    if (name != "" && !(name in seen) && (gtest_skip || (plain_skip != "" && !gtest && !failed))) {
      seen[name] = 1
      reason = gtest_skip ? gtest_reason : plain_skip
      if (reason == "") reason = "(no reason given)"
      gsub(/\n/, "\n      ", reason)
      printf "  %s: %s\n", name, reason
    }
    name = ""
  }
  /^[0-9]+\/[0-9]+ Testing: / {
    flush()
    name = $0
    sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
    in_output = 0; in_reason = 0; gtest = 0; gtest_skip = 0; failed = 0
    gtest_reason = ""; plain_skip = ""
    next
  }
  name == "" { next }
  /^Output:$/ && !in_output { in_output = 1; getline; next }
  in_output && /^<end of output>$/ { in_output = 0; next }
  in_output {
    if (/^\[ RUN      \] /) gtest = 1
    if (in_reason) {
      if (/^\[  SKIPPED \] /) { in_reason = 0; next }
      gtest_reason = gtest_reason == "" ? $0 : gtest_reason "\n" $0
      next
    }
    if (gtest && /: Skipped$/) { in_reason = 1; gtest_reason = ""; next }
    if (/^Skipped: /) plain_skip = substr($0, 10)
    next
  }
  /^Skip regular expression found in output/ { gtest_skip = 1; next }
  /^Test Failed/ { failed = 1; next }
  END { flush() }
' "$log")

if [ -z "$skipped" ]; then
  echo "no test skipped"
  exit 0
fi
count=$(printf '%s\n' "$skipped" | grep -c '^  [^ ]')
echo "$count skipped:"
printf '%s\n' "$skipped"

case ${CI:-} in
  "" | 0 | [Ff][Aa][Ll][Ss][Ee]) exit 0 ;;
esac
# Under CI only a machine too small for a test (fewer processors than it
# loads) may skip it: no install step brings processors.
if printf '%s\n' "$skipped" | grep '^  [^ ]' | grep -qv '^  [^ ].*: too small a machine: '; then
  echo "skipped-tests.sh: CI is set, where no test may skip" >&2
  exit 1
fi
