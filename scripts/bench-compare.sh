#!/usr/bin/env bash
# Sets two or more builds' GIF decoders side by side: each round runs every
# build's decode_bench once on one core, in a rotating order, and the lowest
# time over the rounds is kept per build, path and file, with the ratio to
# giflib from the lowest giflib time in the same process. Load on a shared
# host only ever adds time, so lowest times over many rounds compare builds
# where single runs cannot.
#
#   bash scripts/bench-compare.sh [--rounds N] [--core C] [--filter REGEX] BUILD_DIR BUILD_DIR...
#
# A build directory is one that scripts/bench.sh made (build/bench-release)
# or any other with bin/decode_bench, also a copy of one (each build loads
# the libraries in its own lib/). The first is the base of the ratios.
# DIR@LEVEL runs that build with OSTREL_SIMD=LEVEL (plain, avx2, avx512), so
# that one build's vector paths can be set side by side too.
set -euo pipefail
rounds=12 core=0 filter='(memory|window24)/'
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "bench-compare.sh: give two build directories or more" >&2; exit 2; }
benches=() levels=() libs=()
for arg in "$@"; do
  dir=${arg%@*} level=
  [ "$dir" != "$arg" ] && level=${arg##*@}
  [ -x "$dir/bin/decode_bench" ] || { echo "bench-compare.sh: no $dir/bin/decode_bench" >&2; exit 2; }
  benches+=("$dir/bin/decode_bench")
  levels+=("$level")
  # A copied build directory still names the original's libraries in its
  # run path: each build is made to load the libraries beside it.
  libs+=("$(cd "$dir" && pwd)/lib")
done
n=${#benches[@]}

for round in $(seq "$rounds"); do
  for k in $(seq 0 $((n - 1))); do
    b=$(( (round + k) % n ))
    LD_LIBRARY_PATH=${libs[$b]}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} OSTREL_SIMD=${levels[$b]} taskset -c "$core" "${benches[$b]}" --benchmark_filter="$filter" --benchmark_repetitions=1 \
        --benchmark_min_time=0.2 2>/dev/null |
      awk -v b="$b" -v r="$round" '/^[a-z0-9]+\/(rastel|giflib|plain)\// { v = $2; if ($3 == "us") v /= 1000; print b, $1, v, r }'
  done
done | python3 "$(dirname "$0")/../bench/lowest_times.py" "$@"
