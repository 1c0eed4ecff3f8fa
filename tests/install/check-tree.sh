#!/usr/bin/env bash
# Checks an installed tree (a staging folder or an unpacked package): exactly
# the shipped program, its desktop entry (valid, naming the installed program
# and icon) and its icons in the hicolor theme at their real sizes.
# Usage: check-tree.sh <root of the tree> <application identifier>
set -euo pipefail
root=$1 app_id=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

expected="./usr/bin/jottique
./usr/share/applications/$app_id.desktop
./usr/share/icons/hicolor/128x128/apps/$app_id.png
./usr/share/icons/hicolor/256x256/apps/$app_id.png
./usr/share/icons/hicolor/32x32/apps/$app_id.png"
actual=$(cd "$root" && find . -not -type d | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"

[ -x "$root/usr/bin/jottique" ] || fail "usr/bin/jottique is not executable"

for icon in "$root"/usr/share/icons/hicolor/*/apps/"$app_id".png; do
  folder_size=$(basename "$(dirname "$(dirname "$icon")")")
  real_size=$(identify -format '%wx%h' "$icon")
  [ "$real_size" = "$folder_size" ] || fail "icon in $folder_size is $real_size"
done

entry=$root/usr/share/applications/$app_id.desktop
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
if grep -qiE 'error|warning' <<<"$report"; then fail "desktop-file-validate: $report"; fi
grep -qx "Exec=jottique" "$entry" || fail "the entry does not start the installed program"
grep -qx "Icon=$app_id" "$entry" || fail "the entry does not name the installed icon"
