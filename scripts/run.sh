#!/usr/bin/env bash
# Sets the machine up if needed, builds Tarvex.exe and runs it under Wine
# with the given ELF file, or with the sample program when none is given.
# Without an X display it runs on a private virtual screen and saves what it
# shows to tarvex-screenshot.png every few seconds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"

elf=${1:-}
if [ -n "$elf" ] && [ ! -f "$elf" ]; then
  echo "run.sh: no file '$elf'" >&2
  exit 2
fi

"$here/setup.sh"
"$here/build.sh" windows >/dev/null
[ -n "$elf" ] || elf=$TARVEX_ROOT/build/windows/sample.elf
elf=$(realpath "$elf")
exe=$TARVEX_ROOT/build/windows/ui_win32/Tarvex.exe

# The user's own prefix, made once from the project's: the tests copy the
# project's prefix and must not see the user's settings or saves.
export WINEPREFIX=${TARVEX_USER_WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/tarvex/wineprefix}
if [ ! -f "$WINEPREFIX/.tarvex-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  rm -rf "$WINEPREFIX"
  cp -a "$TARVEX_WINEPREFIX" "$WINEPREFIX"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-run.XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb "$scratch"
  # No window manager here: let Wine place its windows itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 || true
  echo "run.sh: no X display; Tarvex.exe runs on a virtual screen, saved to tarvex-screenshot.png every 5 s"
fi

# The diagnostic lines go to this terminal rather than to a Wine console.
export TARVEX_INHERIT_STDOUT=1
echo "run.sh: starting Tarvex.exe $(basename "$elf")"
# Started from the ELF's folder so that its name alone is the command line
# (the window title shows it) and the slots in ./states/ sit beside it.
(cd "$(dirname "$elf")" && exec wine "$exe" "$(basename "$elf")") &
tarvex_pid=$!

# A loaded executable waits paused; F5 starts it, as the user would.
if xdotool search --sync --limit 1 --name '^Tarvex! - \[' >"$scratch/window" 2>/dev/null; then
  window=$(head -n 1 "$scratch/window")
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 0.5
  xdotool key F5 2>/dev/null || echo "run.sh: press F5 in the window to start the program"
fi

if [ -n "$xvfb_pid" ]; then
  while kill -0 "$tarvex_pid" 2>/dev/null; do
    sleep 5
    convert "xwd:$scratch/Xvfb_screen0" tarvex-screenshot.png 2>/dev/null || true
  done
fi
wait "$tarvex_pid"
