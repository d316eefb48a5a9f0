#!/usr/bin/env bash
# Builds the native benchmarks and runs them; pass Google Benchmark flags
# (for example --benchmark_filter=Compile) through.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"

"$here/setup.sh"
"$here/build.sh" native
for bench in "$TARVEX_ROOT"/build/native/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
