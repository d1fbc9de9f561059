#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Idempotent, and silent when
# everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang lld libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev nlohmann-json3-dev chromium
  libwebkit2gtk-4.1-dev xvfb xauth xdotool x11-utils imagemagick openssl python3
  desktop-file-utils openbox xclip iproute2
  # The notification tests: a private session bus, and the stand-in notification service.
  dbus-daemon libglib2.0-bin python3-gi
  # The Windows cross build (mingw-w64 compiles, lld links) and its tests under Wine; the .NET SDK
  # that fetches Microsoft's WebView2 SDK from NuGet is not a Debian package and is expected present.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine python3-pefile icoutils
  # The installers: the MSI (wixl builds it, msiinfo reads it), the Debian package (CPack runs
  # file and dpkg-shlibdeps) and what checks and drives them.
  msitools wixl file dpkg-dev lintian appstream python3-xlib
)
# Node runs the benchmark's comparison and the page-script tests; any recent node will do.
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
