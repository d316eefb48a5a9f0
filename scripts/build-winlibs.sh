#!/usr/bin/env bash
# Cross-builds libbz2, GLEW, ICU (common library with the shift_jis converter
# only) and GoogleTest for i686 mingw-w64 (posix threads) from Debian's source
# packages. The result is a relocatable prefix of static libraries and
# headers, cached outside the checkout under a key made of the source
# versions, the compiler version and this script's hash.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"

H=$MINGW_HOST
CC=$H-gcc-posix
CXX=$H-g++-posix

srcver() { dpkg-query -W -f='${source:Version}' "$1"; }
bz_ver=$(srcver libbz2-dev:i386)
glew_ver=$(srcver libglew-dev:i386)
icu_ver=$(srcver libicu-dev:i386)
gtest_ver=$(dpkg-query -W -f='${Version}' googletest)
cc_ver=$($CXX --version | head -n 1)
toolchain=$TARVEX_ROOT/cmake/toolchain-mingw.cmake
script_hash=$(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -c1-16)
key=$(printf '%s\n' "bzip2_$bz_ver" "glew_$glew_ver" "icu_$icu_ver" "googletest_$gtest_ver" "$cc_ver" "$script_hash" \
  | sha256sum | cut -c1-16)

P=$TARVEX_WINLIBS_ROOT/$key
if [ -f "$P/.complete" ]; then
  ln -sfn "$key" "$TARVEX_WINLIBS_ROOT/current"
  exit 0
fi

echo "setup: building the Windows libraries into $P"
srcdir=$TARVEX_CACHE/winlibs-src
mkdir -p "$srcdir"

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

have_sources() {
  ls "$srcdir"/bzip2_"${bz_ver#*:}".dsc "$srcdir"/glew_"${glew_ver#*:}".dsc "$srcdir"/icu_"${icu_ver#*:}".dsc >/dev/null 2>&1
}

if ! have_sources; then
  # apt-get source needs a deb-src entry for Debian's own archive: add one
  # derived from the deb entries for the download only.
  list=/etc/apt/sources.list.d/tarvex-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | as_root tee "${list%.sources}.list" >/dev/null
  fi
  cleanup_src() { as_root rm -f "$list" "${list%.sources}.list"; as_root apt-get update -qq || true; }
  trap cleanup_src EXIT
  as_root apt-get update -qq
  (cd "$srcdir" && apt-get source --download-only -qq "bzip2=$bz_ver" "glew=$glew_ver" "icu=$icu_ver")
  cleanup_src
  trap - EXIT
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-winlibs.XXXXXX")
log=$TARVEX_CACHE/winlibs-build.log
trap 'rm -rf "$work"' EXIT
trap 'echo "setup: the Windows library build failed; the end of $log:" >&2; tail -n 40 "$log" >&2' ERR
cd "$work"
# Everything the builds print goes to the log; a failure shows its end.
exec 3>&1 >"$log" 2>&1
for d in "$srcdir"/bzip2_"${bz_ver#*:}".dsc "$srcdir"/glew_"${glew_ver#*:}".dsc "$srcdir"/icu_"${icu_ver#*:}".dsc; do
  dpkg-source --no-check -x "$d"
done
rm -rf "$P"
mkdir -p "$P/include" "$P/lib"

# libbzip2: only the static library target (the default one wants a .so).
(cd bzip2-*/ && make -s -j"$TARVEX_JOBS" libbz2.a CC=$CC AR=$H-ar RANLIB=$H-ranlib \
  CFLAGS="-O2 -Wall -D_FILE_OFFSET_BITS=64" &&
  install -m644 bzlib.h "$P/include/" && install -m644 libbz2.a "$P/lib/")

# GLEW: the static library; its config hard-codes the non-posix compiler.
(cd glew-*/ && make -s -j"$TARVEX_JOBS" SYSTEM=linux-mingw32 CC=$CC AR=$H-ar STRIP= glew.lib.static &&
  make -s SYSTEM=linux-mingw32 GLEW_DEST="$P" install.include &&
  install -m644 lib/libglew32.a "$P/lib/")

# ICU: native tools first (the cross build runs them), then the prebuilt data
# trimmed to the shift_jis converter, then the cross build of common + data.
S=$(cd icu-*/source && pwd)
N=$work/icu-native
mkdir -p "$N" && (cd "$N" && "$S/configure" -q --disable-tests --disable-samples --disable-extras \
  --disable-icuio --disable-layoutex && make -s -j"$TARVEX_JOBS" DATASUBDIR=)
dat=$(basename "$(ls "$S"/data/in/icudt*l.dat)")
mkdir -p icudata/x
(cd icudata && printf 'cnvalias.icu\nibm-943_P15A-2003.cnv\n' >keep.lst &&
  LD_LIBRARY_PATH=$N/lib:$N/stubdata "$N/bin/icupkg" -x keep.lst -d x "$S/data/in/$dat" &&
  LD_LIBRARY_PATH=$N/lib:$N/stubdata "$N/bin/icupkg" -s x -a keep.lst new "$dat")
mkdir -p icu-mingw && (cd icu-mingw && "$S/configure" -q --host=$H --with-cross-build="$N" --prefix="$P" \
  --enable-static --disable-shared --disable-tools --disable-extras --disable-icuio --disable-layoutex \
  --disable-tests --disable-samples --with-data-packaging=static CC=$CC CXX=$CXX AR=$H-ar RANLIB=$H-ranlib \
  CFLAGS="-O2 -ffunction-sections -fdata-sections" CXXFLAGS="-O2 -ffunction-sections -fdata-sections" &&
  make -s -j"$TARVEX_JOBS" SUBDIRS="common data" ICUDATA_SOURCE_ARCHIVE="$work/icudata/$dat" &&
  make -s -C common install &&
  install -m644 lib/libsicudt.a "$P/lib/")

# GoogleTest and GoogleMock from Debian's sources.
cmake -S /usr/src/googletest -B gtest-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$P" -Dgtest_disable_pthreads=OFF
cmake --build gtest-build -j"$TARVEX_JOBS"
cmake --install gtest-build

touch "$P/.complete"
ln -sfn "$key" "$TARVEX_WINLIBS_ROOT/current"
# Builds under older keys are of no further use.
find "$TARVEX_WINLIBS_ROOT" -mindepth 1 -maxdepth 1 -type d ! -name "$key" -exec rm -rf {} +
echo "setup: Windows libraries ready" >&3
