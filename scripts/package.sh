#!/usr/bin/env bash
# Builds both installers: the Debian package of the Linux release build (build/deb) and the
# per-user MSI of the Windows cross build (build/windows). With --test, runs their tests too: the
# MSI installed, started, upgraded and removed under Wine; the Debian package checked by lintian,
# appstreamcli and desktop-file-validate, then installed, started and removed on this machine
# (which needs root, or sudo without a password).
# Usage: scripts/package.sh [--test]
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=false
case "${1:-}" in
  "") ;;
  --test) run_tests=true ;;
  *) echo "usage: scripts/package.sh [--test]" >&2; exit 2 ;;
esac

scripts/install-deps.sh

cmake --preset deb >/dev/null
cmake --build --preset deb

cmake --preset windows >/dev/null
if $run_tests; then
  # The MSI's test also installs the next version's installer and drives the program's boxes
  # with the test programs: the whole Windows build.
  cmake --build --preset windows
else
  cmake --build --preset msi
fi

if $run_tests; then
  ctest --preset deb
  ctest --preset msi
fi
