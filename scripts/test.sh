#!/usr/bin/env bash
# Builds everything twice with g++, optimized and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and once more optimized with clang (without the
# benchmarks), warnings as errors in each, and runs every test in every build
# (the optimized g++ build's tests include the install check,
# scripts/install-check.sh); then the fuzz smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc)

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

echo "== optimized build =="
run build/release -DCMAKE_BUILD_TYPE=Release
echo "== sanitizer build =="
run build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE=ON -DOSTREL_BENCH=OFF
echo "== clang build =="
run build/clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DOSTREL_BENCH=OFF

if [ -x scripts/fuzz-smoke.sh ]; then
  echo "== fuzz smoke run =="
  scripts/fuzz-smoke.sh
fi
