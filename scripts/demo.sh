#!/usr/bin/env bash
# Builds the libraries and the programs (in build/, without the tests and
# benchmarks) and shows the sample GIF the project draws for itself through
# the viewer stand-in at every display colour mode: true colour, high colour,
# 256 colours and the three 16-colour methods, written as PNG files. Both
# frames are shown, the second one's transparent pixels keeping the first.
# With a desktop (DISPLAY set), the picture is then shown in a window there
# until a key is pressed in it or it is closed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
cmake -S . -B build -DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"

sample=build/sample/ostrel_sample.gif
mkdir -p build/demo
build/bin/ostrel info "$sample"
for depth in 24 16 8 5 4 3; do
  build/bin/ostrel view "$sample" --frame 1 --depth "$depth" \
    --window "build/demo/sample_depth$depth.png" --memory "build/demo/sample_depth$depth.bmp"
done
here=$(pwd)
echo
echo "The window at each depth is in $here/build/demo/sample_depth{24,16,8,5,4,3}.png"
echo "(the memory images beside them as .bmp)."
echo
echo "The programs: $here/build/bin/ostrel (the viewer stand-in: ostrel --help)"
echo "              $here/build/bin/osl (the launcher: osl --help)"
echo "The libraries: $here/build/lib (librastel.so, libzt_setup.so, libwin16.so)"
echo "Manual pages: man -l $here/build/packaging/ostrel.1"
echo "To install them elsewhere: cmake --install build --prefix FOLDER"

if [ -n "${DISPLAY:-}" ]; then
  echo
  echo "Showing the sample on the desktop at 256 colours; press a key in its window to close it."
  build/bin/ostrel view "$sample" --frame 1 --depth 8 --show ||
    echo "(the desktop cannot be reached; the PNG files above show the same)"
else
  echo "No desktop (DISPLAY is not set): to see the picture there, run"
  echo "  $here/build/bin/ostrel view $here/$sample --show"
fi
