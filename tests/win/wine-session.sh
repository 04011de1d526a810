#!/usr/bin/env bash
# One Wine session for the Wine tests of a CTest run: a virtual display and a
# Wine prefix with a persistent wineserver, booted once (a fresh prefix takes
# about 10 s) and shared by every test.
#   wine-session.sh start DIR | stop DIR | run DIR command...
set -u
cmd="${1:-}" dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: wine-session.sh start|stop|run DIR [command...]" >&2; exit 2; }
shift 2

session_env() {
  export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=":$(head -n1 "$dir/display")"
}

case "$cmd" in
  start)
    for tool in wine wineserver Xvfb; do
      command -v "$tool" >/dev/null || { echo "wine-session.sh: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
    done
    "$0" stop "$dir" 2>/dev/null
    mkdir -p "$dir"
    # Nothing started here may keep the test's output open: CTest would wait for it.
    exec 3>"$dir/display"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x800x24 </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    exec 3>&-
    for _ in $(seq 1 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
    [ -s "$dir/display" ] || { echo "wine-session.sh: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
    session_env
    wineserver -p </dev/null >"$dir/wineserver.log" 2>&1
    if ! timeout 120 wine wineboot --init </dev/null >"$dir/boot.log" 2>&1; then
      echo "wine-session.sh: wineboot failed" >&2; cat "$dir/boot.log" >&2; exit 1
    fi
    echo "Wine session on $DISPLAY, prefix $WINEPREFIX"
    ;;
  stop)
    if [ -s "$dir/display" ]; then
      session_env
      wineserver -k 2>/dev/null
    fi
    if [ -s "$dir/xvfb.pid" ]; then kill "$(cat "$dir/xvfb.pid")" 2>/dev/null; fi
    rm -rf "$dir"
    ;;
  run)
    [ -s "$dir/display" ] || { echo "wine-session.sh: no session in $dir (run start first)" >&2; exit 1; }
    session_env
    exec "$@"
    ;;
  *) echo "wine-session.sh: unknown command $cmd" >&2; exit 2 ;;
esac
