#!/usr/bin/env bash
# Builds the benchmarks optimized (build/bench-release) and runs the decoder
# benchmark with the arguments given: GIF files and Google Benchmark options, by
# default every GIF in ../shared/bench; then the PCX benchmark (XPCX2RAW
# against Pillow) on large PCX files that Pillow makes.
#   bash scripts/bench.sh
#   bash scripts/bench.sh my.gif --benchmark_repetitions=5
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BENCH=ON -DOSTREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target decode_bench pcx_bench
"$build/bin/decode_bench" "$@"

# PCX: large files made by Pillow from the shared pictures (or drawn when
# they are absent), decoded through XPCX2RAW scan line by scan line beside
# Pillow's own decoder.
echo
echo "== PCX decode: XPCX2RAW against Pillow =="
sources=()
for name in photo-1400x910 plasma-1600x1200; do
  [ -f "$root/../shared/bench/$name.gif" ] && sources+=("$root/../shared/bench/$name.gif")
done
mapfile -t pcx_files < <(/usr/bin/python3 "$root/bench/pcx_pillow.py" make "$build/pcx" "${sources[@]}")
"$build/bin/pcx_bench" "${pcx_files[@]}"
