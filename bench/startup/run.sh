#!/usr/bin/env bash
# Builds the `bench` preset (build/bench-startup: vantrel-desktop in Release pointed at
# https://127.0.0.1:47445/ with the local test certificate, plus the floor program bare_webview),
# then runs run_startup_bench.py, which prints median start-up time and memory of both and the
# ratios ours/floor.
#
#   bench/startup/run.sh [RUNS] [run_startup_bench.py options, e.g. --detail]
#
# RUNS: measured runs of each program (default 7). Run it on a machine as quiet as you can find:
# the figures are wall-clock times on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=7
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  runs=$1
  shift
fi

tests/e2e/make_certificate.sh build/certificate
nice cmake --preset bench >/dev/null
nice cmake --build --preset bench --target vantrel-desktop bare_webview

python3 bench/startup/run_startup_bench.py \
  --ours build/bench-startup/src/vantrel-desktop \
  --floor build/bench-startup/bench/bare_webview \
  --cert build/certificate/cert.pem --key build/certificate/key.pem \
  --runs "$runs" "$@"
