#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: C++ units, page
# units and end-to-end tests of the real program (each under its own Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "${JOTTIQUE_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j"$(nproc)" --timeout 900
