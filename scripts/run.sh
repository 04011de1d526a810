#!/usr/bin/env bash
# Installs what is missing, builds, and runs Orbel. Without a display it runs on
# a virtual one (Xvfb + openbox + picom) and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

# Chromium refuses to run as root inside its sandbox.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/orbel
fi

shot="$PWD/build/orbel-screenshot.png"
echo "No display found: running Orbel on a virtual desktop (Xvfb, openbox, picom)."
if ! compgen -G '/dev/video*' >/dev/null; then
  # No camera either: Chromium's fake camera, after the program's own engine
  # switches, which this variable would otherwise replace.
  switches=$(python3 bench/engine_switches.py .)
  export QTWEBENGINE_CHROMIUM_FLAGS="$switches --use-fake-device-for-media-stream${QTWEBENGINE_CHROMIUM_FLAGS:+ $QTWEBENGINE_CHROMIUM_FLAGS}"
  echo "No camera device (/dev/video*) found: Orbel shows Chromium's fake camera."
fi
echo "A screenshot will be written to $shot after 8 seconds; the program keeps running until you press Ctrl+C."
exec tests/desktop.sh --watcher build/tests/tray/sni_watcher -- bash -c '
  build/orbel & pid=$!
  trap "kill -INT $pid 2>/dev/null" INT TERM
  sleep 8
  import -window root "'"$shot"'" && echo "Screenshot written to '"$shot"'"
  wait $pid
'
