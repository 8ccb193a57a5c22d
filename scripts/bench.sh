#!/usr/bin/env bash
# Builds the benchmarks optimized (build/bench-release) and runs them: the
# decoder benchmark with the arguments given (GIF files and Google Benchmark
# options, by default every GIF in ../shared/bench), then the viewer
# stand-in's cost per frame on many small frames.
#   bash scripts/bench.sh
#   bash scripts/bench.sh my.gif --benchmark_repetitions=5
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BENCH=ON -DOSTREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target decode_bench frames_bench
echo "== decoder: XDECOMPRESS against giflib =="
"$build/bin/decode_bench" "$@"
echo "== viewer stand-in: 100000 frames of 1 x 1 at every depth =="
"$build/bin/frames_bench"
