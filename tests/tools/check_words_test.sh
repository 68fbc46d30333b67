#!/usr/bin/env bash
# The word check passes on this checkout and fails on a copy with one planted reference to the
# design documents, whether in a comment, a doc or a file name.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check="$root/scripts/check-words"
"$check" "$root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
plant() {
  local dir="$scratch/$1"
  mkdir -p "$dir/src"
  echo '// Reads the file.' >"$dir/src/reader.cpp"
  "$check" "$dir" || { echo "a clean copy was refused" >&2; exit 1; }
  echo "$2" >"$dir/$3"
  if "$check" "$dir" 2>"$dir.err"; then
    echo "planted '$2' in $3 was not found" >&2
    exit 1
  fi
  grep -q "$3" "$dir.err" || { echo "the refusal does not name $3" >&2; exit 1; }
}
# The planted words are put together here so that this file passes the check itself.
part=Part
lettered=Steps
prefix=piece
plant comment "// $lettered C to G over the events." src/stage.h
plant numbered "The reply, as $part of the command layer reads it." docs.md
plant section "See $part 3.107 for the order." notes.txt
mkdir -p "$scratch/names/src"
touch "$scratch/names/src/${prefix}-01-reader.cpp"
if "$check" "$scratch/names" 2>/dev/null; then
  echo "a file name pointing at the design documents was not found" >&2
  exit 1
fi
echo "check-words: planted faults found"
