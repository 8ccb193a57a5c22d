#!/usr/bin/env bash
# Builds the decoder benchmarks optimized (build/bench-release) and runs them
# with the arguments given: GIF files and Google Benchmark options, by
# default every GIF in ../shared/bench. The second section decodes onto a
# window with the display shown on the desktop and without (on a virtual
# desktop when DISPLAY is not set); the third times the window path on every
# display colour mode; the fourth is the viewer stand-in's cost per frame on
# many small frames; the fifth shows each file end to end, ostrel against
# Pillow.
#   bash scripts/bench.sh
#   bash scripts/bench.sh my.gif --benchmark_repetitions=5
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BENCH=ON -DOSTREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target decode_bench screen_bench display_bench frames_bench ostrel
"$build/bin/decode_bench" "$@"

echo
echo "== decode with the display shown on the desktop, and without =="
if [ -n "${DISPLAY:-}" ]; then
  "$build/bin/screen_bench" "$@"
else
  xvfb-run -a -s "-screen 0 6144x1536x24" "$build/bin/screen_bench" "$@"
fi

echo
echo "== the window path on every display colour mode (display_bench) =="
"$build/bin/display_bench" "$@"

echo
echo "== viewer stand-in: 100000 frames of 1 x 1 at every depth =="
"$build/bin/frames_bench"

echo
echo "== end to end: ostrel view FILE --window OUT.png against Pillow =="
# Debian's interpreter, which has python3-pil.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
gifs=()
for a in "$@"; do [[ "$a" == *.gif ]] && gifs+=("$a"); done
"$python" "$root/bench/end_to_end.py" "$build/bin/ostrel" "${gifs[@]}"
