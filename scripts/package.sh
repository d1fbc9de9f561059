#!/usr/bin/env bash
# Builds both installers: the Debian package of the Linux release build (build/deb) and the
# MSI of the Windows cross build (build/windows). With --test, runs their tests too: the
# MSI installed, started, upgraded and removed under Wine; the Debian package checked by lintian,
# appstreamcli and desktop-file-validate, then installed, started and removed on this machine
# (which needs root, or sudo without a password).
#
# Signing: with VANTREL_SIGN_CERTIFICATE set (a PKCS#12 file; its password in VANTREL_SIGN_PASSWORD,
# an RFC 3161 timestamp server in VANTREL_SIGN_TIMESTAMP_URL, both optional), the program is signed
# before it is packed, and the installer after: build/windows/signed/ holds both
# (packaging/windows/sign.sh passes the password through a file only this user can read, never on
# a command line). Without it nothing is signed, and the program is the reproducible build's.
# Usage: scripts/package.sh [--test]
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=false
case "${1:-}" in
  "") ;;
  --test) run_tests=true ;;
  *) echo "usage: scripts/package.sh [--test]" >&2; exit 2 ;;
esac

scripts/install-deps.sh --windows
if [ -n "${VANTREL_SIGN_CERTIFICATE:-}" ] && [ ! -r "$VANTREL_SIGN_CERTIFICATE" ]; then
  echo "package.sh: cannot read VANTREL_SIGN_CERTIFICATE=$VANTREL_SIGN_CERTIFICATE" >&2
  exit 1
fi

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
if [ -n "${VANTREL_SIGN_CERTIFICATE:-}" ]; then
  # Ninja does not see the certificate change: sign anew every time.
  rm -rf build/windows/signed
  cmake --build build/windows --target msi-signed
  echo "package.sh: signed program and installer in build/windows/signed/"
fi

if $run_tests; then
  ctest --preset deb
  ctest --preset msi
fi
