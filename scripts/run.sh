#!/usr/bin/env bash
# Installs what is missing, builds, and starts Jottique.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): Jottique is a desktop program and needs one." >&2
  echo "To run it on a virtual display: xvfb-run -a $root/build/jottique" >&2
  exit 1
fi
exec "${JOTTIQUE_BUILD_DIR:-$root/build}/jottique"
