#!/usr/bin/env bash
# Configures and builds Deverovu into build/ (or $DEVEROVU_BUILD_DIR).
# "--target NAME" first builds that target alone (scripts/run.sh builds only
# the program). Any other arguments go to the configuration (the first one
# is RelWithDebInfo unless they say otherwise; given again, they change an
# existing build folder's configuration).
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
elif [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build" "$@"
fi
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
