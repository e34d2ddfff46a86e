#!/usr/bin/env bash
# Sets up, builds and runs the speed suite in the current directory.
# Arguments are passed on (for example: -o results.txt).
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$src/scripts/install-deps.sh" build >&2
# A build of the programs alone, beside the presets' trees: it needs none of
# the test packages.
cmake -S "$src" -B "$src/build/run" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARNOSCOPE_TESTS=OFF >/dev/null
cmake --build "$src/build/run" -j "$(nproc)" >/dev/null
exec "$src/build/run/marnoscope" speed "$@"
