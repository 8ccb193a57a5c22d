#!/usr/bin/env bash
# Builds the decoder benchmarks optimized (build/bench-release) and runs
# them with the arguments given: GIF files and Google Benchmark options, by
# default every GIF in ../shared/bench. decode_bench compares with giflib;
# display_bench times the window path on every display colour mode.
#   bash scripts/bench.sh
#   bash scripts/bench.sh my.gif --benchmark_repetitions=5
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BENCH=ON -DOSTREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target decode_bench display_bench
"$build/bin/decode_bench" "$@"

echo
echo "== the window path on every display colour mode (display_bench) =="
"$build/bin/display_bench" "$@"
