#!/usr/bin/env bash
# Runs a command on the screen wine_setup.sh started. Usage: wine_run.sh <state-dir> <command>...
set -euo pipefail
state=$1
shift
DISPLAY=":$(tr -d '\n' <"$state/display")"
export DISPLAY
exec "$@"
