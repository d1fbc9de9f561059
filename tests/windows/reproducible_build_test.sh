#!/usr/bin/env bash
# Builds the program a second time from a copy of the sources in other folders (another source
# folder at another depth, a build folder outside it) and compares it byte for byte with the
# build under test: no folder of the build machine may enter the executable.
# Usage: reproducible_build_test.sh <source dir> <build dir> <program .exe> <build type>
set -euo pipefail
source_dir=$1 reference_build=$2 reference_exe=$3 build_type=$4

work=$(mktemp -d /tmp/vantrel-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy=$work/another/source/folder/vantrel
build=$work/elsewhere
mkdir -p "$copy" "$build"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
# The WebView2 SDK as the build under test restored it, so that nothing is fetched twice.
cp -r "$reference_build/webview2-sdk" "$build/"

cmake -S "$copy" -B "$build" -G Ninja --toolchain "$copy/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE="$build_type" -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCHMARKS=OFF \
  -Dnlohmann_json_DIR="$copy/cmake/windows" >/dev/null
cmake --build "$build" --target vantrel-desktop >/dev/null

other_exe=$build/src/vantrel-desktop.exe
if ! cmp "$reference_exe" "$other_exe"; then
  echo "FAILED: the two builds differ ($reference_exe, $other_exe)"
  exit 1
fi
echo "identical: $(stat -c %s "$reference_exe") bytes, built in $reference_build and in $build"
