#!/usr/bin/env bash
# A fatal report ends the process through fail-fast: under Wine the Linux exit status is 9 (the
# Windows status 0xC0000409), and standard error holds the one report and nothing else.
# Usage: fatal_status_test.sh <wine64> <fatal_probe.exe>
set -uo pipefail
wine64=$1 probe=$2
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

"$wine64" "$probe" </dev/null >/dev/null 2>"$errors"
status=$?
report=$(tr -d '\r' <"$errors")
failed=0
if [ "$status" -ne 9 ]; then
  echo "FAILED: exit status $status, expected 9 (fail-fast)"; failed=1
fi
if [ "$(printf '%s\n' "$report" | wc -l)" -ne 2 ] ||
   [ "$(printf '%s\n' "$report" | sed -n 2p)" != "probe failure: its description" ] ||
   ! printf '%s\n' "$report" | head -1 | grep -q "^thread '.*' panicked at .*fatal_probe.cpp:[0-9]*:[0-9]*:$"; then
  echo "FAILED: unexpected report:"; printf '%s\n' "$report"; failed=1
fi
exit $failed
