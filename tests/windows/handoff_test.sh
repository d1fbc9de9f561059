#!/usr/bin/env bash
# Runs handoff_test.exe with a stand-in for the host's xdg-open first on PATH: a target that
# missed the recording handler would go through Wine's winebrowser to the host's browser.
# Usage: handoff_test.sh <wine64> <handoff_test.exe> <handoff_recorder.exe>
set -uo pipefail
wine64=$1 test_program=$2 recorder=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s/leaked"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

PATH="$work/bin:$PATH" "$wine64" "$test_program" "Z:$recorder" "Z:$work/record.jsonl" </dev/null
status=$?
if [ -s "$work/leaked" ]; then
  echo "FAILED: handed to the host's browser instead: $(cat "$work/leaked")"
  status=1
fi
exit $status
