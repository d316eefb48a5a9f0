#!/usr/bin/env bash
# Sets the machine up if needed, builds the three builds and runs every
# test: the native suite with CTest, plain and under the sanitizers, then the
# Windows tests under Wine on a private Xvfb display.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"

"$here/setup.sh"
"$here/build.sh" native asan windows

echo "== native tests"
ctest --test-dir "$TARVEX_ROOT/build/native" -j "$TARVEX_JOBS" --output-on-failure --timeout 300

echo "== native tests under AddressSanitizer and UBSan"
ctest --test-dir "$TARVEX_ROOT/build/asan" -j "$TARVEX_JOBS" --output-on-failure --timeout 600

echo "== Windows tests (Wine)"
"$here/with-wine.sh" ctest --test-dir "$TARVEX_ROOT/build/windows" -j 4 --output-on-failure --timeout 600
echo "== all tests passed"
