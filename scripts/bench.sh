#!/usr/bin/env bash
# Builds the decoder benchmark optimized (build/bench-release) and runs it
# with the arguments given: GIF files and Google Benchmark options, by
# default every GIF in ../shared/bench.
#   bash scripts/bench.sh
#   bash scripts/bench.sh my.gif --benchmark_repetitions=5
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BENCH=ON -DOSTREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target decode_bench
exec "$build/bin/decode_bench" "$@"
