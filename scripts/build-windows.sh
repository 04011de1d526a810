#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64: BUILD_DIR/orbel.exe with
# WebView2Loader.dll beside it, and the programs of the Wine tests.
#   scripts/build-windows.sh [BUILD_DIR]        (default: build-win)
# ORBEL_HOST_EMBED may name the build machine's embed tool; otherwise it is
# compiled here first. Needs scripts/install-deps.sh to have run (MinGW-w64,
# the WebView2 SDK).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$src/build-win}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

embed="${ORBEL_HOST_EMBED:-}"
if [ -z "$embed" ]; then
  embed="$out/host/embed"
  if [ ! -x "$embed" ] || [ "$src/platform/embed/embed.cpp" -nt "$embed" ]; then
    mkdir -p "$out/host"
    c++ -std=c++20 -O2 "$src/platform/embed/embed.cpp" -o "$embed"
  fi
fi

if [ ! -f "$out/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" -DORBEL_HOST_EMBED="$embed"
fi
cmake --build "$out" --parallel "$(nproc)"
