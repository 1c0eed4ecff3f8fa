#!/usr/bin/env bash
# Makes the Debian package of the build (cpack -G DEB) in a temporary folder
# and checks its control file (its Depends worked out from the libraries the
# program links) and the tree it unpacks to.
# Usage: package.test.sh <cpack> <build folder> <application identifier> <package name> <version>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cpack=$1 build=$2 app_id=$3 name=$4 version=$5

deb=
fail() { echo "FAIL: $*" >&2; if [ -n "$deb" ]; then dpkg-deb -I "$deb" >&2; fi; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
[ "$(basename "$deb")" = "${name}_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file named $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package is not $name"
[ "$(field Version)" = "$version" ] || fail "Version is not $version"
for named in Section Maintainer Description; do
  [ -n "$(field "$named")" ] || fail "no $named"
done
# Debian 12's names; later releases add a suffix (libssl3t64), hence prefixes.
depends=$(field Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libssl3 libbrotli1; do
  grep -qE "(^|, )$library" <<<"$depends" || fail "Depends lacks $library"
done

dpkg-deb -x "$deb" "$work/root"
"$here/check-tree.sh" "$work/root" "$app_id"
echo "package ok: $(basename "$deb")"
