#!/usr/bin/env bash
# A packager's build: the tracked tree copied without frontend/dist (nor node_modules, nor any build
# folder), configured and built with plain CMake, must give a program that embeds and serves the
# product's page. Only the program is built, with ccache when it is on the PATH. Slow the first time
# (the whole engine compiles), so TOLVARIC_SLOW_TESTS=0 skips it.
#   fresh_build.sh <source root> <work folder>   (inside a display: the page is opened)
set -euo pipefail
if [ "${TOLVARIC_SLOW_TESTS:-1}" = "0" ]; then
  echo "skipped: TOLVARIC_SLOW_TESTS=0"
  exit 77
fi
root=$1
work=$2
tree=$work/tree
rm -rf "$tree"
mkdir -p "$tree"
# Tracked files and new ones not ignored, as a clone of this work would have them.
git -C "$root" ls-files -z --cached --others --exclude-standard |
  (cd "$root" && xargs -0 sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' sh) |
  tar -C "$root" --null -T - -cf - | tar -C "$tree" -xf -
if [ -e "$tree/frontend/dist" ] || [ -e "$tree/frontend/node_modules" ]; then
  echo "the copy holds a built page" >&2
  exit 1
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The build folder sits inside the copy as build/ does in a checkout, so that ccache, which names
# sources relative to the build folder below its base folder, can reuse earlier compiles.
cmake -S "$tree" -B "$tree/build" -G Ninja "${launcher[@]}" >/dev/null
cmake --build "$tree/build" --target tolvaric -- -j"${BUILD_JOBS:-4}" >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; exit 1; }

[ -f "$tree/frontend/dist/index.html" ] || { echo "the build made no frontend/dist" >&2; exit 1; }
"$root/tools/check-embedded-page" "$tree/build/tolvaric" "$tree/frontend/dist"
PROGRAM="$tree/build/tolvaric" node --test --test-name-pattern="boots in the window" \
  "$root/tests/platform/webdriver/real-page.test.mjs"
