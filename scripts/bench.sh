#!/usr/bin/env bash
# Builds the native benchmarks and runs them; pass Google Benchmark flags
# (for example --benchmark_filter=Compile) through.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"

"$here/setup.sh"
"$here/build.sh" native windows
for bench in "$TARVEX_ROOT"/build/native/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
# The program's renderer under Wine on a private Xvfb.
echo "== sample_bench (Wine)"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-bench.XXXXXX")
(cd "$scratch" && "$here/with-wine.sh" wine "$TARVEX_ROOT/build/windows/bench/win32/sample_bench.exe" 5 |
  grep -v '^PS2\|^CMIPS\|^MipsExecutor')
# The save icon preview and the ten-tile save list, under Wine and llvmpipe.
for bench in icon_preview_bench save_list_bench; do
  echo "== $bench (Wine)"
  (cd "$scratch" && "$here/with-wine.sh" wine "$TARVEX_ROOT/build/windows/bench/win32/$bench.exe" 3)
done
rm -rf "$scratch"
