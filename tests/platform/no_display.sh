#!/usr/bin/env bash
# Without a display the program ends with status 101 and says why on standard error, with nothing
# on standard output.
program=$1
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
output=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$(dirname "$errors")" "$program" 2>"$errors")
status=$?
if [ "$status" -ne 101 ]; then
  echo "exit status $status, expected 101"
  exit 1
fi
if [ -n "$output" ]; then
  echo "unexpected standard output: $output"
  exit 1
fi
if ! grep -qx "error while running Tolvaric Engine: cannot open display: *" "$errors"; then
  echo "unexpected standard error:"
  cat "$errors"
  exit 1
fi
