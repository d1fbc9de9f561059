#!/usr/bin/env bash
# Prepares what the Windows tests run in and leaves it running: an Xvfb screen of 1920 × 1080
# (without a window manager) on a display number of its own (private_display.py: other Xvfb
# servers on the machine are neither reused nor disturbed), and the wineserver of the Wine prefix
# kept in the build tree (creating the prefix takes about 9 s and 700 MB). Wine's desktop process
# belongs to the first program that starts in a prefix, so the screen exists before anything of
# Wine does, and the setup fails with the reason when that process does not start. Everything
# started here gets stdin and stdout on /dev/null: a process holding ctest's pipes keeps it
# waiting. The display and Xvfb's process id go to <state-dir>; wine_run.sh and wine_stop.sh read
# them. The environment (WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES) comes from the test's settings.
# Usage: wine_setup.sh <state-dir>
set -euo pipefail
state=$1
here=$(dirname "$0")
mkdir -p "$state"
rm -f "$state/display" "$state/xvfb.pid"
trap 'echo "wine_setup.sh failed at line $LINENO"
  [ -s "$state/xvfb.pid" ] && kill "$(cat "$state/xvfb.pid")" 2>/dev/null' ERR
/usr/bin/python3 "$here/private_display.py" start "$state" 1920x1080 </dev/null >/dev/null
export DISPLAY=":$(tr -d '\n' <"$state/display")"
mkdir -p "$WINEPREFIX"  # wineserver starts in it; wineboot fills it on first use
# A server of this prefix left by an interrupted run serves a screen that is gone: it goes first.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
# Without a window manager Wine waits 2 s on every DestroyWindow unless its windows are unmanaged.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
/usr/bin/python3 "$here/private_display.py" desktop </dev/null
