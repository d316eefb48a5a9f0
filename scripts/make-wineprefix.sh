#!/usr/bin/env bash
# Creates the 32-bit Wine prefix once; tests copy or reuse it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"

if [ -f "$TARVEX_WINEPREFIX/.tarvex-ready" ]; then
  exit 0
fi
rm -rf "$TARVEX_WINEPREFIX"
mkdir -p "$TARVEX_WINEPREFIX"
echo "setup: creating the Wine prefix in $TARVEX_WINEPREFIX"
WINEPREFIX=$TARVEX_WINEPREFIX wineboot -i >/dev/null 2>&1
WINEPREFIX=$TARVEX_WINEPREFIX wineserver -w
touch "$TARVEX_WINEPREFIX/.tarvex-ready"
