#!/usr/bin/env bash
# Shows Vantrel desktop on a machine without network: builds the demo preset, whose application
# address is https://127.0.0.1:47446/ and which trusts one local self-signed certificate, serves the
# demo site (demo/site) there, and starts the app.
#
# With a display the window stays open until you close it. Without one the app runs on an Xvfb
# of its own until the page has loaded, and a screenshot is saved to build/demo/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."

PORT=47446  # must match VANTREL_APP_URL of the demo preset in CMakePresets.json
OUT=build/demo
APP=$OUT/src/vantrel-desktop
SERVER_LOG=$OUT/server.log

scripts/install-deps.sh
tests/e2e/make_certificate.sh build/certificate
cmake --preset demo >/dev/null
cmake --build --preset demo

# Everything started below is ended by its own id when the script ends, whichever way it ends.
started=()
stop_started() {
  local pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  started=()
}
trap stop_started EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to $1 seconds for the command that follows to succeed, as long as process $2 lives.
wait_for() {
  local deadline=$((SECONDS + $1)) pid=$2
  shift 2
  until "$@"; do
    kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

source scripts/display.sh

# The site.
rm -f "$SERVER_LOG" "$OUT/server.out"
python3 tests/e2e/serve_https.py --root demo/site --port "$PORT" \
  --cert build/certificate/cert.pem --key build/certificate/key.pem --log "$SERVER_LOG" \
  2>"$OUT/server.out" &
server=$!
started+=("$server")
if ! wait_for 10 "$server" grep -q '^serving' "$OUT/server.out"; then
  echo "demo: the demo site's server did not start (is port $PORT in use?):" >&2
  cat "$OUT/server.out" >&2
  exit 1
fi
echo "demo: serving demo/site on https://127.0.0.1:$PORT/"

if has_display; then
  echo "demo: starting Vantrel; close its window to end the demo"
  status=0
  "$APP" || status=$?
  exit "$status"
fi

# No display: an Xvfb of our own, as large as the window, on the first free display number.
echo "demo: no display here; running on a virtual one (Xvfb) and taking a screenshot"
display_file=$OUT/xvfb.display
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1280x820x24 -nolisten tcp 3>"$display_file" 2>"$OUT/xvfb.out" &
xvfb=$!
started+=("$xvfb")
if ! wait_for 10 "$xvfb" test -s "$display_file"; then
  echo "demo: Xvfb did not start:" >&2
  cat "$OUT/xvfb.out" >&2
  exit 1
fi
export DISPLAY=":$(cat "$display_file")"
unset WAYLAND_DISPLAY

# A profile of its own, so that a run without a display leaves nothing in the user's data folders.
XDG_DATA_HOME=$PWD/$OUT/profile/data XDG_CACHE_HOME=$PWD/$OUT/profile/cache NO_AT_BRIDGE=1 \
  "$APP" >"$OUT/app.log" 2>&1 &
app=$!
started+=("$app")

if ! wait_for 30 "$app" grep -qx 'GET /' "$SERVER_LOG"; then
  echo "demo: the app did not request the start page; its output:" >&2
  cat "$OUT/app.log" >&2
  exit 1
fi
# The page reports its load event, but under Xvfb's software rendering the first paint can come
# seconds later: until then the screen shows only the window's plain background.
wait_for 15 "$app" grep -q '^GET /log?event=loaded' "$SERVER_LOG" ||
  echo "demo: the page did not report its load event; taking the screenshot anyway" >&2
screenshot=$OUT/screenshot.png
painted() {
  import -window root "$screenshot" && [ "$(identify -format %k "$screenshot")" -gt 16 ]
}
if wait_for 30 "$app" painted; then
  sleep 1 # a few frames of the animation
  import -window root "$screenshot"
else
  echo "demo: the page has not painted yet; the screenshot shows what there is" >&2
fi
echo "demo: screenshot saved to $PWD/$screenshot"
