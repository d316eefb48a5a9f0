#!/usr/bin/env bash
# Installs everything the two builds and the tests need on a Debian 12 machine.
# Idempotent: a second run finds everything in place and does nothing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=env.sh
. "$here/env.sh"

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
  # native 32-bit build; the g++-multilib meta package conflicts with the
  # mipsel cross compiler, the versioned packages it stands for do not
  g++-12-multilib gcc-12-multilib zlib1g-dev:i386 libbz2-dev:i386 libicu-dev:i386 libglew-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
  libgl1-mesa-dri:i386 libglx-mesa0:i386 libx11-dev:i386
  # Windows build
  mingw-w64-i686-dev g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix libz-mingw-w64-dev
  googletest libboost-dev
  # running and testing
  wine wine32:i386 xvfb xdotool imagemagick x11-apps
  # the X libraries Wine loads when present (recommended, so not pulled in
  # here); without Composite, OpenGL in a child window draws off screen
  libxcomposite1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxinerama1:i386 libxrender1:i386
  # tools
  cmake ninja-build make ccache dpkg-dev binutils binutils-mipsel-linux-gnu gcc-mipsel-linux-gnu
  xorriso unzip python3 git
  # the IPU tests' MPEG streams and their reference decode
  ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [ "${status:0:2}" = "ii" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  log=$(mktemp)
  if ! { as_root apt-get update -qq && as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "setup: package installation failed" >&2
    exit 1
  fi
  rm -f "$log"
fi

"$here/build-winlibs.sh"
"$here/make-wineprefix.sh"
