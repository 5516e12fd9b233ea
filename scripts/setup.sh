#!/usr/bin/env bash
# Installs every Debian package the build and the tests use. Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  juce-modules-source-data
  libcairo2-dev libpng-dev
  libxcb1-dev libxcb-util-dev libx11-xcb-dev
  libfontconfig-dev libfreetype-dev fonts-liberation
  libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev valgrind
  xvfb xauth x11-utils xdotool
  sox zam-plugins zenity
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
