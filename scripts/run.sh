#!/usr/bin/env bash
# Sets up, builds and starts Vantrel desktop: the release build, in its window on this display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release --target vantrel-desktop

source scripts/display.sh

if ! has_display; then
  app_url=$(sed -n 's/^VANTREL_APP_URL:STRING=//p' build/release/CMakeCache.txt)
  cat >&2 <<EOF
Built build/release/src/vantrel-desktop, but there is no display here to open its window on
(DISPLAY is unset or cannot be reached); and a machine without network could not load
${app_url} anyway.
To see the app on this machine, run scripts/demo.sh: it uses a virtual display and a local demo
site, and saves a screenshot.
EOF
  exit 1
fi

exec build/release/src/vantrel-desktop
