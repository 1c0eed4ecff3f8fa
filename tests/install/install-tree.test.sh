#!/usr/bin/env bash
# Installs the build under /usr into a temporary DESTDIR, as a packager does,
# and checks the tree it gives.
# Usage: install-tree.test.sh <cmake> <build folder> <application identifier>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmake=$1 build=$2 app_id=$3

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >/dev/null

# The shipped program, not the test entry binary.
cmp -s "$dest/usr/bin/jottique" "$build/jottique" || { echo "FAIL: usr/bin/jottique is not the built program" >&2; exit 1; }
"$here/check-tree.sh" "$dest" "$app_id"
echo "install tree ok"
