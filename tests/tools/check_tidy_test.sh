#!/usr/bin/env bash
# The clang-tidy step passes on a small clean tree and fails, naming the check and the file, on
# faults planted in a source compiled in a batch (unity build), in a header a source includes and
# in one only another header includes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree"
mkdir -p "$tree/scripts" "$tree/src" "$tree/build/CMakeFiles/planted.dir/Unity"
cp "$root/scripts/check-tidy" "$tree/scripts/"
cp "$root/.clang-tidy" "$tree/"

# One batch of the build holds both sources, as the tree's own builds do.
unity="$tree/build/CMakeFiles/planted.dir/Unity/unity_0_cxx.cxx"
printf '#include "%s"\n#include "%s"\n' "$tree/src/reader.cpp" "$tree/src/user.cpp" >"$unity"
cat >"$tree/build/compile_commands.json" <<JSON
[{"directory": "$tree/build",
  "command": "/usr/bin/c++ -I$tree/src -Wall -Wextra -std=c++23 -o planted.o -c $unity",
  "file": "$unity"}]
JSON

write_clean() {
  cat >"$tree/src/detail.h" <<'SRC'
#pragma once
#include <string>
inline std::size_t text_size(const std::string& text) { return text.size(); }
SRC
  cat >"$tree/src/reader.h" <<'SRC'
#pragma once
#include "detail.h"
#include <expected>
#include <string>
std::expected<int, std::string> read_count(const std::string& text);
SRC
  cat >"$tree/src/reader.cpp" <<'SRC'
#include "reader.h"
std::expected<int, std::string> read_count(const std::string& text) {
  if (text.empty()) return std::unexpected(std::string("empty"));
  return static_cast<int>(text.size());
}
SRC
  cat >"$tree/src/user.cpp" <<'SRC'
#include "reader.h"
int count_or_zero(const std::string& text) {
  auto count = read_count(text);
  return count ? *count : 0;
}
SRC
}

check() {
  local status=0
  (cd "$tree" && scripts/check-tidy "$@") >"$scratch/out" 2>&1 || status=$?
  return "$status"
}

# expect_finding <file checked> <text the report must hold>
expect_finding() {
  if check "$1"; then
    echo "planted fault in $1 was not found:" >&2
    cat "$scratch/out" >&2
    exit 1
  fi
  grep -q -- "$2" "$scratch/out" || {
    echo "the report for $1 does not say '$2':" >&2
    cat "$scratch/out" >&2
    exit 1
  }
}

write_clean
if ! check src/reader.cpp src/user.cpp src/reader.h || ! grep -q "2 units clean" "$scratch/out"; then
  echo "a clean tree was refused or not checked:" >&2
  cat "$scratch/out" >&2
  exit 1
fi

# A result of std::expected dropped by a caller.
write_clean
sed -i 's/  auto count = read_count(text);/  read_count(text);\n  auto count = read_count(text);/' \
  "$tree/src/user.cpp"
expect_finding src/user.cpp "bugprone-unused-return-value"

# A local variable nothing reads.
write_clean
sed -i 's/  return static_cast<int>(text.size());/  int unused = 0;\n  return static_cast<int>(text.size());/' \
  "$tree/src/reader.cpp"
expect_finding src/reader.cpp "unused variable 'unused'"

# A use after move, in a header: checked through the source that includes it.
write_clean
cat >>"$tree/src/reader.h" <<'SRC'
#include <utility>
inline std::size_t moved_size(std::string text) {
  std::string kept = std::move(text);
  return text.size() + kept.size();
}
SRC
expect_finding src/reader.h "bugprone-use-after-move"
grep -q "reader.h" "$scratch/out" || { echo "the report does not name reader.h" >&2; exit 1; }

# The same in a header that only another header includes.
write_clean
cat >>"$tree/src/detail.h" <<'SRC'
#include <utility>
inline std::size_t moved_size(std::string text) {
  std::string kept = std::move(text);
  return text.size() + kept.size();
}
SRC
expect_finding src/detail.h "bugprone-use-after-move"
grep -q "detail.h" "$scratch/out" || { echo "the report does not name detail.h" >&2; exit 1; }

echo "check-tidy: planted faults found"
