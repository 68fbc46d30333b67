#!/usr/bin/env bash
# The release check on built programs: the program passes with the built front end; the window
# tests' program (the tests' small page), the tests' page given as the product's, and a boot page
# changed since the program was built are each refused.
#   embedded_page_check.sh <check-embedded-page> <program> <window test program> <dist> <tests' page>
set -uo pipefail
check=$1 program=$2 test_program=$3 dist=$4 test_page=$5
changed=$(mktemp -d)
trap 'rm -rf "$changed"' EXIT
cp "$dist/index.html" "$changed/index.html"
echo "<!-- changed -->" >>"$changed/index.html"

failed=0
expect() {
  local want=$1 what=$2
  shift 2
  local output status
  output=$("$check" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ]; then
    echo "FAIL: $what: status $status, expected $want: $output"
    failed=1
  else
    echo "ok: $what${output:+: $output}"
  fi
}
expect 0 "the program with the built front end" "$program" "$dist"
expect 1 "the program with the tests' page" "$test_program" "$dist"
expect 1 "the tests' page given as the product's" "$test_program" "$test_page"
expect 1 "a boot page changed since the build" "$program" "$changed"
exit $failed
