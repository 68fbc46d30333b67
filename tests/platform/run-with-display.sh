#!/usr/bin/env bash
# Runs a command inside the X server that xvfb-run started, with a window manager (window states
# need one) and, when COMPOSITOR=1, a compositor (transparency needs one).
set -euo pipefail
openbox >/dev/null 2>&1 &
wm=$!
compositor=""
if [ "${COMPOSITOR:-0}" = "1" ]; then
  xcompmgr >/dev/null 2>&1 &
  compositor=$!
fi
cleanup() {
  kill "$wm" ${compositor:+"$compositor"} 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
# The window manager is ready once it owns the screen.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && break
  sleep 0.1
done
export DBUS_SESSION_BUS_ADDRESS=""
dbus-run-session -- "$@"
