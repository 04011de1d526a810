#!/usr/bin/env bash
# Runs a command inside a private test desktop and tears it down afterwards:
# Xvfb on a free display, openbox, picom (xrender) over a root of one colour,
# and a private session bus with our StatusNotifierWatcher on it.
#   desktop.sh [--watcher PATH] [--colour '#RRGGBB'] [--size WxH] [--no-compositor] -- command...
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS, ORBEL_DESKTOP_COLOUR and
# a private XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR. Its exit
# status is the script's.
set -u

watcher="" colour="#3366cc" size="1280x800" compositor=1
while [ $# -gt 0 ]; do
  case "$1" in
    --watcher) watcher="$2"; shift 2 ;;
    --colour) colour="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --no-compositor) compositor=0; shift ;;
    --inner) shift; break ;;
    --) shift; break ;;
    *) echo "desktop.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "desktop.sh: no command" >&2; exit 2; }

if [ -z "${ORBEL_DESKTOP_INNER:-}" ]; then
  # Every desktop gets its own session bus; the rest starts inside it.
  export ORBEL_DESKTOP_INNER=1 ORBEL_DESKTOP_WATCHER="$watcher" ORBEL_DESKTOP_COLOUR="$colour" \
         ORBEL_DESKTOP_SIZE="$size" ORBEL_DESKTOP_COMPOSITOR="$compositor"
  exec dbus-run-session -- "$0" --inner "$@"
fi
unset ORBEL_DESKTOP_INNER

if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orbel-desktop.XXXXXX")
pids=()
cleanup() {
  local p
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${ORBEL_DESKTOP_SIZE}x24" >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "desktop.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

mkdir -p "$work/data" "$work/cache" "$work/run" "$work/tmp" "$work/config"
chmod 700 "$work/run"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run" \
       XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# Wait for the window manager to own the screen before anything maps.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
hsetroot -solid "$ORBEL_DESKTOP_COLOUR" >/dev/null 2>&1
if [ "$ORBEL_DESKTOP_COMPOSITOR" = 1 ]; then
  picom --backend xrender --no-fading-openclose >"$work/picom.log" 2>&1 &
  pids+=($!)
  # picom owns the compositing selection within a few frames.
  sleep 0.3
fi

if [ -n "$ORBEL_DESKTOP_WATCHER" ]; then
  "$ORBEL_DESKTOP_WATCHER" >"$work/watcher.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true && break
    sleep 0.05
  done
fi

"$@"
status=$?
exit $status
