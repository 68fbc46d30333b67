#!/usr/bin/env bash
# The thread check passes on this checkout and fails on a copy with one planted detached thread or
# std::async, naming the file; a comment that speaks of them is no fault.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check="$root/scripts/check-threads"
"$check" "$root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
plant() {
  local dir="$scratch/$1" expected=$3
  mkdir -p "$dir/src/fmod"
  printf '#include <thread>\n%s\n' "$2" >"$dir/src/fmod/work.cpp"
  local status=0
  "$check" "$dir" 2>"$dir.err" || status=$?
  if [ "$expected" = pass ]; then
    [ "$status" -eq 0 ] || { echo "'$2' was refused:" >&2; cat "$dir.err" >&2; exit 1; }
    return
  fi
  [ "$status" -ne 0 ] || { echo "planted '$2' was not found" >&2; exit 1; }
  grep -q "src/fmod/work.cpp:2:" "$dir.err" || { echo "the refusal does not name the line" >&2; cat "$dir.err" >&2; exit 1; }
}
plant detached 'void f() { std::thread([] {}).detach(); }' fault
plant member 'void f(std::thread* t) { t->detach(); }' fault
plant async 'auto g() { return std::async(std::launch::async, [] { return 1; }); }' fault
plant deferred 'auto g() { return std::async([] { return 1; }); }' fault
plant comment '  // Nothing here is detach()-ed, and no std::async either.' pass
plant owned 'void f() { std::thread t([] {}); t.join(); }' pass
echo "check-threads: planted threads found"
