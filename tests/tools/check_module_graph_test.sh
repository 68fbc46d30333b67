#!/usr/bin/env bash
# The module graph check fails on a copy of this tree with one planted include that closes a cycle
# between two modules, names the modules and the file, and still passes a planted include that
# follows the graph.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/tree
mkdir -p "$copy"
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./frontend/node_modules \
  --exclude=./frontend/dist -cf - . | tar -C "$copy" -xf -
work=$scratch/configure

# plant <file below src> <include line> <expected: pass or the two modules of the cycle>
plant() {
  local file=$1 line=$2 expected=$3
  printf '#pragma once\n%s\n' "$line" >"$copy/src/$file"
  local status=0
  "$copy/tools/check-module-graph" "$work" >"$scratch/out" 2>"$scratch/err" || status=$?
  rm "$copy/src/$file"
  if [ "$expected" = pass ]; then
    [ "$status" -eq 0 ] || { echo "'$line' in src/$file was refused:" >&2; cat "$scratch/err" >&2; exit 1; }
    return
  fi
  if [ "$status" -eq 0 ]; then
    echo "the cycle planted by '$line' in src/$file was not found" >&2
    exit 1
  fi
  grep -q "include graph of the modules has a cycle" "$scratch/err" ||
    { echo "src/$file: the refusal is not about an include cycle:" >&2; cat "$scratch/err" >&2; exit 1; }
  grep -q "src/$file" "$scratch/err" ||
    { echo "the refusal does not name src/$file" >&2; cat "$scratch/err" >&2; exit 1; }
  local module
  for module in $expected; do
    grep -qx "$module" "$scratch/err" ||
      { echo "the refusal does not name the module $module" >&2; cat "$scratch/err" >&2; exit 1; }
  done
}

# The updater's state speaking the command layer's host again.
plant updates/planted_state.h '#include "lib/host.h"' "lib updates"
# A shared helper that reaches up into the application.
plant support/planted_helper.h '#  include "lib/command_layer.h"' "lib support"
# Two engine modules, through a header no source of its own module includes.
plant fmod/mod/planted_view.h '#include "fmod/plan/build_plan.h"' "fmod/mod fmod/plan"
# An include along the graph is no cycle.
plant lib/planted_use.h '#include "support/json.h"' pass
echo "check-module-graph: planted include cycles found"
