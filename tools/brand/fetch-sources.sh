#!/bin/sh
# Installs the open-licensed packages the brand assets are made from into a folder of their own,
# outside the page's dependencies: the build uses only the committed results.
#   tools/brand/fetch-sources.sh FOLDER
set -eu
dir=${1:?usage: fetch-sources.sh FOLDER}
mkdir -p "$dir"
[ -f "$dir/package.json" ] || echo '{"private":true}' >"$dir/package.json"
npm install --prefix "$dir" --no-audit --no-fund --no-save \
  @fontsource/black-ops-one@5.3.0 @fontsource/teko@5.3.0 flag-icons@7.5.0
