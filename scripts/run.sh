#!/usr/bin/env bash
# Sets up the machine, builds Deverovu and starts it (optionally with a picture).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${DEVEROVU_BUILD_DIR:-$root/build}/deverovu" "$@"
