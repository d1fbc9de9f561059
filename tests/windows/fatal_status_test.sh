#!/usr/bin/env bash
# A fatal report ends the process through fail-fast: under Wine the Linux exit status is 9 (the
# Windows status 0xC0000409), and standard error holds the one report, naming the program, the
# thread the shell named, and the source location relative to the source tree. std::terminate
# (an uncaught exception, say) ends the same way, through the default terminate handler.
# Usage: fatal_status_test.sh <wine64> <fatal_probe.exe> <fatal_probe.cpp>
set -uo pipefail
wine64=$1 probe=$2 source=$3
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# The line of the call marked "// <marker>" in the probe's source.
line_of() { grep -n "// $1\$" "$source" | cut -d: -f1; }

failed=0
expect_report() {  # <argument or ""> <expected report, a shell pattern>
  "$wine64" "$probe" $1 </dev/null >/dev/null 2>"$errors"
  local status=$? report
  report=$(tr -d '\r' <"$errors")
  if [ "$status" -ne 9 ]; then
    echo "FAILED ($1): exit status $status, expected 9 (fail-fast)"; failed=1
  fi
  if [[ "$report" != $2 ]]; then  # unquoted: a pattern
    printf 'FAILED (%s): the report\n  %s\nexpected\n  %s\n' "$1" "$report" "$2"; failed=1
  fi
}

expect_report "" "fatal_probe: fatal error on thread 'main' at tests/windows/fatal_probe.cpp:$(line_of main): probe failure: its description"
expect_report config "fatal_probe: fatal error on thread 'config' at tests/windows/fatal_probe.cpp:$(line_of config): probe failure on the configuration thread: its description"
# The terminate handler's reports, from wherever in its source it makes them. The probe installs
# no handler: these come from the default one that the Windows programs link.
handler_on() { echo "fatal_probe: fatal error on thread '$1' at shell/core/fatal.cpp:+([0-9])"; }
expect_report throw "$(handler_on main): uncaught exception: probe exception"
expect_report throw-other "$(handler_on main): uncaught exception: of type i"
expect_report terminate "$(handler_on main): std::terminate called without an active exception"
expect_report throw-config "$(handler_on config): uncaught exception: probe exception"
expect_report throw-worker "$(handler_on blocking-worker): uncaught exception: probe exception"
exit $failed
