#!/usr/bin/env bash
# Prepares what the Windows tests run in and leaves it running: an Xvfb screen of 1920 × 1080
# (without a window manager) and the wineserver of the Wine prefix kept in the build tree (creating
# the prefix takes about 9 s and 700 MB). Wine's desktop process belongs to the first program that
# starts in a prefix, so the screen exists before anything of Wine does. Everything started here
# gets stdin and stdout on /dev/null: a process holding ctest's pipes keeps it waiting.
# The display and Xvfb's process id go to <state-dir>; wine_run.sh and wine_stop.sh read them.
# The environment (WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES) comes from the test's settings.
# Usage: wine_setup.sh <state-dir>
set -euo pipefail
state=$1
mkdir -p "$state"
rm -f "$state/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$state/display" </dev/null \
  >/dev/null 2>&1 &
echo $! >"$state/xvfb.pid"
trap 'echo "wine_setup.sh failed at line $LINENO"; kill "$(cat "$state/xvfb.pid")" 2>/dev/null' ERR
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
[ -s "$state/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$state/display")"
mkdir -p "$WINEPREFIX"  # wineserver starts in it; wineboot fills it on first use
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
# Without a window manager Wine waits 2 s on every DestroyWindow unless its windows are unmanaged.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
