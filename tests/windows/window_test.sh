#!/usr/bin/env bash
# The program under Wine on the test screen (1920 × 1080, no window manager), with no
# WebView2 runtime installed: the main window appears centred with a client area of 1280 × 820
# titled "Vantrel", then the missing-runtime message box; dismissing it ends the program through
# fail-fast (Linux exit status 9). The program runs alone in a folder of its own: the WebView2
# loader linked into it finds no runtime, and there is no WebView2Loader.dll to load instead.
# Usage: window_test.sh <wine64> <vantrel-desktop.exe> <window_inspector.exe>
set -uo pipefail
wine64=$1 program=$2 inspector=$3
work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

mkdir "$work/app"
cp "$program" "$work/app/"
"$wine64" "$work/app/$(basename "$program")" </dev/null >/dev/null 2>"$work/stderr" &
program_pid=$!

inspect() {  # waits up to 20 s for the window the inspector looks for
  for _ in $(seq 100); do
    if "$wine64" "$inspector" "$1" </dev/null 2>/dev/null | tr -d '\r' >"$work/$1"; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}
value() { sed -n "s/^$2=//p" "$work/$1"; }

if inspect main; then
  [ "$(value main title)" = "Vantrel" ] || fail "title: $(value main title)"
  [ "$(value main client)" = "1280x820" ] || fail "client area: $(value main client)"
  [ "$(value main min_track)" = "$(value main min_track_expected)" ] ||
    fail "minimum size $(value main min_track), expected $(value main min_track_expected)"
  IFS=',x' read -r left top width height <<<"$(value main outer)"
  IFS=',x' read -r m_left m_top m_width height_m <<<"$(value main monitor)"
  [ $((left - m_left)) -eq $(((m_width - width) / 2)) ] &&
    [ $((top - m_top)) -eq $(((height_m - height) / 2)) ] ||
    fail "not centred: window $(value main outer) on monitor $(value main monitor)"
else
  fail "no main window appeared"
fi

expected='Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from https://developer.microsoft.com/en-us/microsoft-edge/webview2/\n\nYou may have it installed on another user account, but it is not available for this one.\n'
if inspect error; then
  [ "$(value error owner)" = "0" ] || fail "the message box has an owner"
  [ "$(value error text)" = "$expected" ] || fail "message box text: $(value error text)"
  box=$(xdotool search --sync --onlyvisible --name '^Error$' | head -1)
  xdotool windowfocus --sync "$box" key Return
else
  fail "no message box appeared"
fi

status=124
for _ in $(seq 100); do
  if ! kill -0 "$program_pid" 2>/dev/null; then
    wait "$program_pid"; status=$?; program_pid=""
    break
  fi
  sleep 0.1
done
[ "$status" -eq 9 ] || fail "exit status $status, expected 9 (fail-fast)"
grep -q "no WebView2 runtime is available" "$work/stderr" ||
  fail "no fatal report: $(cat "$work/stderr")"
[ $failed -eq 0 ] && echo "window and missing-runtime box as expected"
exit $failed
