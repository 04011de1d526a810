#!/usr/bin/env bash
# Installs what building, running and testing Orbel need on Debian 12, skipping
# what is already there. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config nlohmann-json3-dev libgl-dev libxcb1-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-websockets-dev libqt6webenginecore6-bin
  # the engine's Qt Quick view, for the benchmark's window kinds
  qt6-declarative-dev qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtwebengine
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

# The WebView2 SDK for the Windows build: a NuGet package, restored the way a
# .NET project restores a native-only package (cmake/WebView2Sdk.proj pins it).
wv2_version=$(sed -n 's/.*"Microsoft.Web.WebView2" Version="\[\([0-9.]*\)\]".*/\1/p' cmake/WebView2Sdk.proj)
wv2_dir="${NUGET_PACKAGES:-$HOME/.nuget/packages}/microsoft.web.webview2/$wv2_version/build/native"
if [ ! -f "$wv2_dir/include/WebView2.h" ]; then
  command -v dotnet >/dev/null || { echo "install-deps.sh: the .NET SDK (dotnet) is needed to fetch the WebView2 SDK" >&2; exit 1; }
  echo "Restoring the WebView2 SDK $wv2_version"
  obj=$(mktemp -d)
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore cmake/WebView2Sdk.proj --verbosity quiet -p:MSBuildProjectExtensionsPath="$obj/"
  rm -rf "$obj"
fi
