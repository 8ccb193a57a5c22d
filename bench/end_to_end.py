#!/usr/bin/env python3
"""A picture shown and saved as a PNG, end to end, against Pillow.

For each GIF or Targa file given (default: every *.gif of the shared benchmark
folder, and a true-colour Targa of 2400 x 1600 pixels drawn here):
  ostrel   the program run as a user runs it: `ostrel view FILE --window OUT.png`
           (process start, library load, decode, PNG encoding and writing);
  Pillow   in this process: Image.open(FILE).convert("RGB").save(OUT.png),
           without the interpreter's start-up.
Both must give the same pixels, or the file is reported and the run fails.
Prints the best of several runs of each (the least disturbed by other work on the machine), the speed ratio, and the sizes.

  end_to_end.py OSTREL [FILE.gif|FILE.tga ...] [--runs=N]
  end_to_end.py --pictures=DIR [FILE.gif|FILE.tga ...]
           writes the same pictures as RGB PNG files into DIR (for png_bench)
           instead, and prints their paths
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops


def draw_true_colour(path):
    """A photograph's kind of picture: smooth colour fields with grain, of
    some 445,000 colours, as a 24-bit Targa."""
    w, h = 2400, 1600
    rng = random.Random(2400)
    fields = Image.frombytes("RGB", (6, 3), rng.randbytes(6 * 3 * 3)).resize((w, h), Image.BICUBIC)
    grain = Image.frombytes("L", (w, h), rng.randbytes(w * h)).point(lambda v: v % 2)
    ImageChops.add(fields, Image.merge("RGB", (grain, grain, grain))).save(path)


def timed(action, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    ostrel = argv[1]
    runs = 7
    files = []
    pictures = None
    if ostrel.startswith("--pictures="):
        pictures = ostrel[len("--pictures="):]
    for arg in argv[2:]:
        if arg.startswith("--runs="):
            runs = int(arg[len("--runs="):])
        elif arg.endswith(".gif") or arg.endswith(".tga"):
            files.append(arg)
    drawn = not files
    if not files:
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        folder = os.path.join(os.path.dirname(root), "shared", "bench")
        if os.path.isdir(folder):
            files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".gif"))
        else:
            print(f"end_to_end: {folder} is absent; the drawn picture only", file=sys.stderr)
    if pictures is not None:
        os.makedirs(pictures, exist_ok=True)
        if drawn:
            files.append(os.path.join(pictures, "true-colour-2400x1600.tga"))
            draw_true_colour(files[-1])
        for path in files:
            out = os.path.join(pictures, os.path.splitext(os.path.basename(path))[0] + ".png")
            Image.open(path).convert("RGB").save(out, compress_level=1)
            print(out)
        return 0

    failed = False
    print(f"{'file':34} {'ostrel ms':>9} {'Pillow ms':>9} {'speed-up':>8} "
          f"{'ostrel bytes':>12} {'Pillow bytes':>12} {'size':>6}")
    with tempfile.TemporaryDirectory() as work:
        ours = os.path.join(work, "ostrel.png")
        theirs = os.path.join(work, "pillow.png")
        if drawn:
            files.append(os.path.join(work, "true-colour-2400x1600.tga"))
            draw_true_colour(files[-1])

        def run_ostrel(path):
            subprocess.run([ostrel, "view", path, "--window", ours], check=True, stdout=subprocess.DEVNULL)

        def run_pillow(path):
            Image.open(path).convert("RGB").save(theirs)

        speedups, sizes = [], []
        for path in files:
            name = os.path.basename(path)
            run_ostrel(path)
            run_pillow(path)
            with Image.open(ours) as a, Image.open(theirs) as b:
                same = a.convert("RGB").tobytes() == b.convert("RGB").tobytes()
            if not same:
                print(f"{name}: the pictures differ", file=sys.stderr)
                failed = True
            t_ours = timed(lambda: run_ostrel(path), runs)
            t_theirs = timed(lambda: run_pillow(path), runs)
            b_ours, b_theirs = os.path.getsize(ours), os.path.getsize(theirs)
            speedups.append(t_theirs / t_ours)
            sizes.append(b_ours / b_theirs)
            print(f"{name:34} {t_ours * 1e3:9.1f} {t_theirs * 1e3:9.1f} {t_theirs / t_ours:7.2f}x "
                  f"{b_ours:12d} {b_theirs:12d} {b_ours / b_theirs:5.2f}x")
        if speedups:
            print(f"{'geometric mean':34} {'':9} {'':9} {statistics.geometric_mean(speedups):7.2f}x "
                  f"{'':12} {'':12} {statistics.geometric_mean(sizes):5.2f}x")
        print("aim: speed-up 3.00x or more, size 1.00x or less, on every file")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
