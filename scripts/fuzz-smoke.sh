#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the libraries with coverage too), replays the
# committed reproducers of fixed findings, then runs each target for about a
# minute over its committed seeds and, when present, ../shared/corpus/gif
# (../shared/corpus/pcx for the PCX target).
# Any finding fails the script; its input is kept under build/fuzz/findings.
#
#   scripts/fuzz-smoke.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_FUZZ=ON -DOSTREL_SANITIZE=ON \
      -DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
      "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$PWD/fuzz/coverage_ignore.txt" \
      >/dev/null

targets=(decompress_fuzzer geometry_fuzzer row_ops_fuzzer)
# (grep reads the whole list: an early exit would fail the pipeline.)
if cmake --build "$build" --target help | grep -w viewer_fuzzer >/dev/null; then
  targets+=(viewer_fuzzer targa_fuzzer bmp_fuzzer png_fuzzer jpeg_fuzzer webp_fuzzer tiff_fuzzer compositor_fuzzer)
fi
if cmake --build "$build" --target help | grep -w pcx_fuzzer >/dev/null; then
  targets+=(pcx_fuzzer)
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
findings=$build/findings
mkdir -p "$findings"

for target in "${targets[@]}"; do
  name=${target%_fuzzer}
  bin=$build/bin/$target
  regressions=(fuzz/regressions/"$name"/*)
  # The readers' targets skip pictures of more than 2^18 pixels, so no input
  # of theirs has a reason to allocate much: a large allocation is a finding.
  limits=(-rss_limit_mb=2048)
  case "$name" in bmp | png | jpeg | webp | tiff | targa | compositor) limits+=(-malloc_limit_mb=256) ;; esac
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: reproducers of fixed findings =="
    "$bin" -timeout=10 "${limits[@]}" "${regressions[@]}" >"$findings/$name-regressions.log" 2>&1 ||
      { tail -50 "$findings/$name-regressions.log"; echo "$target: a fixed finding is back" >&2; exit 1; }
  fi

  echo "== $target: ${seconds}s =="
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
  shared=../shared/corpus/gif
  [ "$name" = pcx ] && shared=../shared/corpus/pcx
  # The readers of other formats have only their own seeds.
  case "$name" in bmp | png | jpeg | webp | tiff) shared="" ;; esac
  dirs=("$corpus" fuzz/seeds/"$name")
  [ -n "$shared" ] && [ -d "$shared" ] && dirs+=("$shared")
  if ! "$bin" -max_total_time="$seconds" -timeout=10 "${limits[@]}" -max_len=65536 \
              -print_final_stats=1 -artifact_prefix="$findings/$name-" "${dirs[@]}" \
              >"$findings/$name.log" 2>&1; then
    tail -60 "$findings/$name.log"
    echo "$target: finding, input kept in $findings" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$findings/$name.log" || true
  rm -rf "$corpus"
  trap - EXIT
done
echo "fuzz smoke run: no findings"
