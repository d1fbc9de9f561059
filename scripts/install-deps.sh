#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Idempotent, and silent when
# everything is already there.
#
# With --windows it first checks what the Windows build and the MSI need besides, then installs the
# packages as without it: the .NET SDK, whose dotnet restores Microsoft's WebView2 SDK from NuGet.
# The .NET SDK is no Debian package (and Microsoft's own package repository is not among the
# sources this script may add), so it is not installed here: without it the script says so and
# fails, before anything is built.
# Usage: scripts/install-deps.sh [--windows]
set -euo pipefail

case "${1:-}" in
  "") ;;
  --windows)
    if ! command -v dotnet >/dev/null 2>&1 || [ -z "$(dotnet --list-sdks 2>/dev/null)" ]; then
      cat >&2 <<'EOF'
Missing: the .NET SDK (the command dotnet, with an SDK installed).
The Windows build and its MSI need it: its dotnet restores Microsoft's WebView2 SDK from NuGet.
It is not a Debian package. Install a .NET SDK (6 or later) as Microsoft's instructions for
Debian 12 say (the package dotnet-sdk-8.0 from Microsoft's package repository, or the
dotnet-install script), make sure `dotnet --list-sdks` lists it, and run this again.
The Linux build needs none of this: scripts/run.sh and scripts/demo.sh work without it.
EOF
      exit 1
    fi
    ;;
  *) echo "usage: scripts/install-deps.sh [--windows]" >&2; exit 2 ;;
esac

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang lld libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev nlohmann-json3-dev chromium
  libwebkit2gtk-4.1-dev xvfb xauth xdotool x11-utils imagemagick openssl python3
  desktop-file-utils openbox xclip iproute2
  # The notification tests: a private session bus, and the stand-in notification service.
  dbus-daemon libglib2.0-bin python3-gi
  # The Windows cross build (mingw-w64 compiles, lld links) and its tests under Wine; the .NET SDK
  # that fetches Microsoft's WebView2 SDK from NuGet is not a Debian package (see --windows above).
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine python3-pefile icoutils
  # The installers: the MSI (wixl builds it, msibuild completes its tables, msiinfo reads it,
  # osslsigncode signs it and the program), the Debian package (CPack runs file and
  # dpkg-shlibdeps) and what checks and drives them.
  msitools wixl osslsigncode file dpkg-dev lintian appstream python3-xlib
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
