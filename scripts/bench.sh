#!/usr/bin/env bash
# Builds the benchmarks optimized (build/bench-release) and runs them: the
# decoder with the arguments given (GIF files and Google Benchmark options,
# by default every GIF in ../shared/bench); the same decode onto a window
# with the display shown on the desktop and without (on a virtual desktop
# when DISPLAY is not set); the window path on every display colour mode;
# then the row operations.
#   bash scripts/bench.sh
#   bash scripts/bench.sh my.gif --benchmark_repetitions=5
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BENCH=ON -DOSTREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target decode_bench screen_bench display_bench adjust_bench
echo "== GIF decoder =="
"$build/bin/decode_bench" "$@"

echo
echo "== decode with the display shown on the desktop, and without =="
# On and off runs interleaved, so that a busy machine weighs on both alike.
screen_bench=("$build/bin/screen_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
              --benchmark_min_time=0.2 "$@")
if [ -n "${DISPLAY:-}" ]; then
  "${screen_bench[@]}"
else
  xvfb-run -a -s "-screen 0 6144x1536x24" "${screen_bench[@]}"
fi

echo
echo "== the window path on every display colour mode (display_bench) =="
"$build/bin/display_bench" "$@"

# The row operations over a 4000 x 3000 picture: through the exports, as
# plain loops, and by Pillow.
echo
echo "== row operations =="
times=$(mktemp)
trap 'rm -f "$times"' EXIT
"$build/bin/adjust_bench" --times_out="$times"
python3 "$root/bench/adjust_pillow.py" "$times"
