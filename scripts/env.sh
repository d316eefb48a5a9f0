# Shared locations for the set-up, build and test scripts (sourced, not run).
# Caches live outside the checkout so that a fresh clone reuses them.
TARVEX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TARVEX_CACHE=${TARVEX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvex}
TARVEX_WINLIBS_ROOT=$TARVEX_CACHE/winlibs
TARVEX_WINEPREFIX=$TARVEX_CACHE/wineprefix
TARVEX_JOBS=${TARVEX_JOBS:-$(nproc)}
MINGW_HOST=i686-w64-mingw32
export CCACHE_DIR=${CCACHE_DIR:-$TARVEX_CACHE/ccache}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Starts a private Xvfb that keeps its screen as a file in folder $1 (read by
# the tests and screenshots) and points DISPLAY at it; its pid is in xvfb_pid.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -fbdir "$1" 3>"$1/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$1/display" ] && break
    sleep 0.1
  done
  export DISPLAY=:$(cat "$1/display")
}
