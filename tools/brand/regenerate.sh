#!/bin/sh
# Regenerates every committed brand asset from its sources: the gear, the two display faces, the
# six language flags, the sticker art and the application icons.
#   tools/brand/regenerate.sh [SOURCES]   (SOURCES: where the npm source packages go; a temporary folder by default)
# Needs Debian's python3-fontforge and chromium, and frontend/node_modules (scripts/build-frontend).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sources=${1:-$(mktemp -d)}
"$here/fetch-sources.sh" "$sources"
node "$here/draw-gear.mjs"
/usr/bin/python3 "$here/make-fonts.py" "$sources"
# The flags come from the MIT-licensed flag-icons set, 4:3 drawings.
for country in br cn es gb jp ru; do
  cp "$sources/node_modules/flag-icons/flags/4x3/$country.svg" "$root/frontend/src/i18n/flags/$country.svg"
done
cp "$sources/node_modules/flag-icons/LICENSE" "$root/frontend/src/i18n/flags/LICENSE"
node "$here/render-sticker.mjs"
node "$here/render-icons.mjs"
