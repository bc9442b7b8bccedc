#!/usr/bin/env bash
# Installs everything the build, the programs under Wine and the tests need on
# Debian 12, from Debian's packages only. Run as root (or through sudo).
set -euo pipefail

packages=(
    # native build and host tests
    build-essential cmake libgtest-dev googletest
    # sanitizer build and fuzz targets: Clang, its runtimes (libFuzzer among them), symbolizer
    clang-14 libclang-rt-14-dev llvm-14
    # Windows build
    g++-mingw-w64-x86-64-posix
    # running the programs: Wine on a virtual X display, fonts for Chinese texts
    wine wine64 fonts-wine xvfb xauth fonts-wqy-microhei
    # end-to-end tests: three browser engines, screenshots, window inspection
    chromium firefox-esr webkit2gtk-driver imagemagick x11-utils xdotool
    ca-certificates util-linux procps
    # network namespaces: the benchmark's own, and the address tests' imitations
    # of PCs with several adapters
    iproute2
    # the benchmark's count of system calls
    strace
    # the download: packing it, and the test command's look inside
    zip unzip
    # the QR code of the address: a reference encoder to compare with, and a
    # reader of the window's screenshots
    python3-qrcodegen zbar-tools
)
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
