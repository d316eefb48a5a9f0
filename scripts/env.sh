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
