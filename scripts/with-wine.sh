#!/usr/bin/env bash
# Runs a command with a private Xvfb display and a throw-away copy of the
# Wine prefix, so tests can write user files and open windows freely.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-wine.XXXXXX")
xvfb_pid=
cleanup() {
  WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

cp -a "$TARVEX_WINEPREFIX" "$scratch/prefix"
export WINEPREFIX=$scratch/prefix
# Wine links the user's documents folder to $HOME, which every run on this
# machine shares: give this run a folder of its own, so that the Config.xml
# and data folders its tests write stay out of every other run's way.
for documents in "$scratch"/prefix/drive_c/users/*/Documents; do
  if [ -L "$documents" ]; then
    rm "$documents"
    mkdir "$documents"
  fi
done

# Xvfb picks a free display itself and reports its number.
start_xvfb "$scratch"
export TARVEX_XVFB_FBDIR=$scratch

# A persistent wineserver makes every test process start quickly.
wineserver -p
# Start the prefix's services now, with their output detached: started by
# the first test instead, they would inherit its pipes and keep CTest
# waiting for them to close. The same start leaves windows unmanaged: with
# no window manager on the display, Wine would otherwise wait 2 s for one
# at every destroyed top-level window.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 || true
# A crashing test prints its backtrace and ends, instead of waiting behind
# Wine's crash dialog until CTest's timeout.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 || true
"$@"
