#!/usr/bin/env bash
# Sets up everything and runs every test: the debug build's CTest suite, the fuzzers, then the
# end-to-end tests of a build that loads its application from a local https server, then the
# Windows cross build and its tests under Wine, then the installers, and last a packager's plain
# release build of the whole tree without presets.
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything the run needs, the .NET SDK of the Windows build too, is there before anything builds.
scripts/install-deps.sh --windows

cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug --parallel 2

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

tests/e2e/make_certificate.sh build/certificate
cmake --preset e2e >/dev/null
cmake --build --preset e2e
ctest --preset e2e

# The Windows cross build, its header and resources checked on the host, the rest under Wine.
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows

# The installers: the Debian package (lintian, appstreamcli, desktop-file-validate, installed,
# started and removed here) and the MSI (installed, upgraded and removed under Wine).
scripts/package.sh --test

# What a packager runs: no presets, the system's compiler, warnings left as warnings.
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/plain --parallel 2
