#!/usr/bin/env bash
# Installs what building, running and testing Orbel need on Debian 12, skipping
# what is already there. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config nlohmann-json3-dev libgl-dev libxcb1-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-websockets-dev libqt6webenginecore6-bin
  # a desktop to run on when there is none, and the test desktop
  xvfb openbox picom hsetroot xdotool x11-utils x11-xserver-utils imagemagick dbus libglib2.0-bin
  fonts-noto-color-emoji
  # camera clips for tests and the benchmark
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # Windows resources, checked here
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 python3-pefile
  # fuzzing and sanitizers, page type checks, the benchmark's browser
  clang libclang-rt-14-dev nodejs chromium
  # the format check CI runs, and the lint set in .clang-tidy
  clang-format-14 clang-tidy-14
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# typescript, pinned by the lock file, for the page's type checks
if [ -f package-lock.json ] && [ ! -x node_modules/.bin/tsc ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
