#!/usr/bin/env bash
# Creates a self-signed certificate for 127.0.0.1 (cert.pem, key.pem) in the given folder, unless
# one is there already. Test and demo builds trust exactly this certificate for the application's
# host; it is made on each machine and never committed.
set -euo pipefail
folder=${1:?usage: make_certificate.sh FOLDER}
mkdir -p "$folder"
if [ -s "$folder/cert.pem" ] && [ -s "$folder/key.pem" ]; then
  exit 0
fi
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$folder/key.pem" -out "$folder/cert.pem" -days 3650 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null
chmod 600 "$folder/key.pem"
