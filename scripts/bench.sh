#!/usr/bin/env bash
# Builds the benchmarks optimized (build/bench-release) and runs them: the
# decoder with the arguments given (GIF files and Google Benchmark options,
# by default every GIF in ../shared/bench); a second section decodes onto a
# window with the display shown on the desktop and without (on a virtual
# desktop when DISPLAY is not set); the third times the window path on every
# display colour mode; the fourth decodes large PCX files that Pillow makes
# through XPCX2RAW, against Pillow; the fifth is the viewer stand-in's cost
# per frame on many small frames; the sixth shows each GIF file and a drawn
# true-colour Targa end to end, ostrel against Pillow, and the PNG encoder
# at every level on the same pictures; the last resizes a
# picture with the library beside a plain loop and Pillow; then the row
# operations through the exports beside plain loops and Pillow; and the
# desktop viewer under a virtual X server (key to picture, animation frame
# lateness, idle processor time).
#   bash scripts/bench.sh
#   bash scripts/bench.sh my.gif --benchmark_repetitions=5
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" bench
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BENCH=ON -DOSTREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target decode_bench screen_bench display_bench pcx_bench frames_bench animation_bench ostrel png_bench resize_bench adjust_bench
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

echo
echo "== viewer stand-in: 100000 frames of 1 x 1 at every depth =="
"$build/bin/frames_bench"

echo
echo "== viewer stand-in: the last frame of a 380-frame animation against Pillow's seek =="
"$build/bin/animation_bench"

echo
echo "== end to end: ostrel view FILE --window OUT.png against Pillow =="
# Debian's interpreter, which has python3-pil.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
gifs=()
for a in "$@"; do [[ "$a" == *.gif || "$a" == *.tga ]] && gifs+=("$a"); done
"$python" "$root/bench/end_to_end.py" "$build/bin/ostrel" "${gifs[@]}"

# Where the PNG encoder's time and bytes go: the same pictures at every
# compression level, and with each filter choice.
echo
echo "== PNG encoder: every level and filter choice =="
pictures=$(mktemp -d)
mapfile -t png_files < <("$python" "$root/bench/end_to_end.py" --pictures="$pictures" "${gifs[@]}")
"$build/bin/png_bench" "${png_files[@]}"
rm -rf "$pictures"

# Resize: ZTXRESIZE and XRESIZE against a plain loop and Pillow, same pixels.
echo
echo "== resize =="
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Seven rounds, interleaved: the ratios are given for medians and fastest.
"$build/bin/resize_bench" --raw_out="$scratch/source.rgb" --benchmark_repetitions=7 \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
  --benchmark_out="$scratch/resize.json" --benchmark_out_format=json
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3  # Debian's, with python3-pil
"$python" "$root/bench/resize_pillow.py" "$scratch/source.rgb" "$scratch/resize.json"

# The row operations over a 4000 x 3000 picture: through the exports, as
# plain loops, and by Pillow.
echo
echo "== row operations =="
"$build/bin/adjust_bench" --times_out="$scratch/adjust.txt"
"$python" "$root/bench/adjust_pillow.py" "$scratch/adjust.txt"

# The desktop viewer on a virtual desktop (started by the script): key to
# picture for a 2400 x 1600 picture, lateness of animation frames, processor
# time while idle. OSTREL_VIEWER_CORES=7,8 pins the X server and the viewer
# to two processors, the machine the aims are for.
echo
echo "== desktop viewer =="
"$python" "$root/bench/viewer_bench.py" "$build/bin/ostrel"
