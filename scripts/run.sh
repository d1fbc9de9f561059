#!/usr/bin/env bash
# Sets up, builds and starts Vantrel desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release

app_url=$(sed -n 's/^VANTREL_APP_URL:STRING=//p' build/release/CMakeCache.txt)
echo "The desktop window is not built yet; until it is, this shows what the navigation check"
echo "makes of the application address:"
build/release/tools/navcheck/navcheck "${app_url:-https://app.vantrel.com/}"
