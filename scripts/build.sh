#!/usr/bin/env bash
# Configures and builds Deverovu into build/ (or $DEVEROVU_BUILD_DIR).
# "--target NAME" first builds that target alone (scripts/run.sh builds only
# the program); any other arguments go to the first configuration.
set -euo pipefail
targets=()
if [ "${1:-}" = "--target" ] && [ $# -ge 2 ]; then
  targets=(--target "$2")
  shift 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVEROVU_BUILD_DIR:-$root/build}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
# A compiler cache, where the machine has one, makes rebuilds of other
# checkouts of the same tree quick.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
