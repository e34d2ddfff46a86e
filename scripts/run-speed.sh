#!/usr/bin/env bash
# Sets up, builds and runs the speed suite in the current directory.
# Arguments are passed on (for example: -o results.txt).
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$src/scripts/install-deps.sh" build >&2
cmake --preset default -S "$src" >/dev/null
cmake --build "$src/build/default" -j "$(nproc)" >/dev/null
exec "$src/build/default/marnoscope" speed "$@"
