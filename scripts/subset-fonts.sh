#!/usr/bin/env bash
# Makes the page's cut-down fonts in ui/fonts/ again (they are committed; the build does not run
# this). Needs Debian's fonttools, python3-brotli (for WOFF2) and fonts-noto-core, and the page's
# packages in ui/node_modules.
#   - the Font Awesome glyphs named in ui/styles/icons.css (its `content: '\xxxx'` code points);
#   - the symbols of ui/styles/symbols.css from Noto Sans Math and Noto Sans Symbols 2.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/ui/fonts
webfonts=$root/ui/node_modules/@fortawesome/fontawesome-free/webfonts
noto=/usr/share/fonts/truetype/noto
command -v pyftsubset >/dev/null || { echo "pyftsubset missing: apt-get install fonttools python3-brotli" >&2; exit 1; }
[ -f "$noto/NotoSansMath-Regular.ttf" ] || { echo "Noto fonts missing: apt-get install fonts-noto-core" >&2; exit 1; }

subset() {  # <font> <output> <unicodes>
  pyftsubset "$1" --output-file="$2" --flavor=woff2 --unicodes="$3" --layout-features='*' \
    --no-hinting --desubroutinize --name-IDs='*' --name-legacy --name-languages='*'
}

# Code points of one section ("solid" or "regular") of icons.css.
icon_points() {
  awk -v section="/* $1 */" '
    index($0, "/* ") == 1 { on = ($0 == section) }
    on && match($0, /content: '"'"'\\[0-9a-f]+'"'"'/) { print "U+" substr($0, RSTART + 11, RLENGTH - 12) }
  ' "$root/ui/styles/icons.css" | paste -sd, -
}

subset "$webfonts/fa-solid-900.woff2" "$out/fa-solid-900-subset.woff2" "$(icon_points solid)"
subset "$webfonts/fa-regular-400.woff2" "$out/fa-regular-400-subset.woff2" "$(icon_points regular)"
subset "$noto/NotoSansMath-Regular.ttf" "$out/symbols-math-subset.woff2" U+29C9
subset "$noto/NotoSansSymbols2-Regular.ttf" "$out/symbols-2-subset.woff2" U+2713,U+2726
ls -l "$out"/*.woff2
