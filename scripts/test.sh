#!/usr/bin/env bash
# Sets up everything and runs every test: the debug build's CTest suite, then the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug --parallel 2

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz
