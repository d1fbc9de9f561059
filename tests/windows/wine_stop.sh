#!/usr/bin/env bash
# Stops what wine_setup.sh started. Usage: wine_stop.sh <state-dir>
set -uo pipefail
state=$1
wineserver -k </dev/null >/dev/null 2>&1
[ -s "$state/xvfb.pid" ] && kill "$(cat "$state/xvfb.pid")" 2>/dev/null
rm -f "$state/xvfb.pid" "$state/display"
exit 0
