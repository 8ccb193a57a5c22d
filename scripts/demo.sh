#!/usr/bin/env bash
# Builds the project and shows the sample GIF it draws for itself through the
# viewer stand-in at every display colour mode: true colour, high colour,
# 256 colours and the three 16-colour methods. Both frames are shown, the
# second one's transparent pixels keeping the first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"

sample=build/sample/ostrel_sample.gif
mkdir -p build/demo
build/bin/ostrel info "$sample"
for depth in 24 16 8 5 4 3; do
  build/bin/ostrel view "$sample" --frame 1 --depth "$depth" \
    --window "build/demo/sample_depth$depth.png" --memory "build/demo/sample_depth$depth.bmp"
done
echo
echo "The window at each depth is in $(pwd)/build/demo/sample_depth{24,16,8,5,4,3}.png"
echo "(the memory images beside them as .bmp)."
