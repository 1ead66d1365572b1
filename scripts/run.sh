#!/usr/bin/env bash
# Sets up the machine, builds the program alone (no tests, benchmarks or test
# tools) and starts it, optionally with a picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The program opens a window: without a graphical session there is nothing
# to start it on, so say so before anything is installed or built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "deverovu: a graphical session is needed (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  exit 1
fi
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" --target deverovu
exec "${DEVEROVU_BUILD_DIR:-$root/build}/deverovu" "$@"
