#!/usr/bin/env bash
# Sets up the machine, builds Deverovu with its tests and runs every test.
# Window tests run inside a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVEROVU_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
# The tests run on the Release build, in which any compiler warning fails
# the build.
bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DDEVEROVU_WERROR=ON
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
