#!/usr/bin/env bash
# Signs one Windows file, the program or its installer, with osslsigncode (Authenticode, SHA-256).
#
#   VANTREL_SIGN_CERTIFICATE    the code-signing certificate with its private key and chain, a
#                               PKCS#12 file (.pfx, .p12)
#   VANTREL_SIGN_PASSWORD       the password of that file (may be empty)
#   VANTREL_SIGN_TIMESTAMP_URL  optional: an RFC 3161 timestamp server, so that the signature stays
#                               valid after the certificate expires
#
# The password reaches osslsigncode through a file that only this user can read, removed when the
# script ends: it is never on a command line (which ps shows) and never printed.
# Usage: sign.sh <input> <output> <description> <description URL>
set -euo pipefail
input=$1 output=$2 description=$3 url=$4

if [ -z "${VANTREL_SIGN_CERTIFICATE:-}" ]; then
  echo "sign.sh: VANTREL_SIGN_CERTIFICATE names no certificate: nothing to sign with" >&2
  exit 1
fi
if [ ! -r "$VANTREL_SIGN_CERTIFICATE" ]; then
  echo "sign.sh: cannot read the certificate file $VANTREL_SIGN_CERTIFICATE" >&2
  exit 1
fi
if ! command -v osslsigncode >/dev/null; then
  echo "sign.sh: osslsigncode is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# mktemp makes the file readable and writable by this user only (0600).
password_file=$(mktemp)
trap 'rm -f "$password_file"' EXIT
# printf is a shell builtin: the password is on no process's command line.
printf '%s' "${VANTREL_SIGN_PASSWORD:-}" >"$password_file"

timestamp=()
[ -n "${VANTREL_SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$VANTREL_SIGN_TIMESTAMP_URL")

mkdir -p "$(dirname "$output")"
rm -f "$output"
osslsigncode sign -pkcs12 "$VANTREL_SIGN_CERTIFICATE" -readpass "$password_file" -h sha256 \
  -n "$description" -i "$url" "${timestamp[@]}" -in "$input" -out "$output" >/dev/null
echo "signed $output"
