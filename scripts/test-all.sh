#!/usr/bin/env bash
# Sets up everything, builds every preset and runs every test.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$src"
jobs=$(nproc)

bash scripts/install-deps.sh test

for preset in default asan tsan windows fuzz; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# A Wine prefix of our own, made once, for the tests that run the DLL.
export WINEPREFIX="$src/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
wineserver -w || true

status=0
for preset in default asan tsan fuzz; do
  echo "== test $preset"
  ctest --preset "$preset" || status=1
done
exit $status
