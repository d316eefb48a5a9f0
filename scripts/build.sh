#!/usr/bin/env bash
# Configures and builds the named builds: native (32-bit Linux, the portable
# core and its tests), asan (the same under AddressSanitizer and UBSan) and
# windows (mingw-w64: Tarvex.exe and its tests).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"

for build in "$@"; do
  dir=$TARVEX_ROOT/build/$build
  case $build in
  native)
    args=(-DCMAKE_TOOLCHAIN_FILE="$TARVEX_ROOT/cmake/toolchain-linux32.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    ;;
  asan)
    args=(-DCMAKE_TOOLCHAIN_FILE="$TARVEX_ROOT/cmake/toolchain-linux32.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DTARVEX_ASAN=ON)
    ;;
  windows)
    args=(-DCMAKE_TOOLCHAIN_FILE="$TARVEX_ROOT/cmake/toolchain-mingw.cmake" -DCMAKE_BUILD_TYPE=Release
      -DTARVEX_WINLIBS="$TARVEX_WINLIBS_ROOT/current")
    ;;
  *)
    echo "build.sh: unknown build '$build'" >&2
    exit 2
    ;;
  esac
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$TARVEX_ROOT" -B "$dir" -G Ninja "${args[@]}" >/dev/null
  fi
  echo "== building $build"
  cmake --build "$dir" -j "$TARVEX_JOBS"
done
