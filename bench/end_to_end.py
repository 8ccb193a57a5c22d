#!/usr/bin/env python3
"""A picture shown and saved as a PNG, end to end, against Pillow.

For each GIF or Targa file given (default: every *.gif of the shared benchmark
folder, and a true-colour Targa of 2400 x 1600 pixels drawn here):
  ostrel   the program run as a user runs it: `ostrel view FILE --window OUT.png`
           (process start, library load, decode, PNG encoding and writing);
  Pillow   in this process: Image.open(FILE).convert("RGB").save(OUT.png),
           without the interpreter's start-up.
Both must give the same pixels, or the file is reported and the run fails.
The runs are interleaved: each round times every file once each way, so
that a machine busy for a while weighs on both alike. Prints the median
and the best of the rounds (the best is the least disturbed by other work
on the machine), the speed ratios of both, and the sizes.

  end_to_end.py OSTREL [FILE.gif|FILE.tga ...] [--runs=N]   (N rounds, 7 by default)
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


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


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

        sizes = {}
        for path in files:
            run_ostrel(path)
            run_pillow(path)
            with Image.open(ours) as a, Image.open(theirs) as b:
                same = a.convert("RGB").tobytes() == b.convert("RGB").tobytes()
            if not same:
                print(f"{os.path.basename(path)}: the pictures differ", file=sys.stderr)
                failed = True
            sizes[path] = (os.path.getsize(ours), os.path.getsize(theirs))
        times = {path: ([], []) for path in files}
        for _ in range(runs):
            for path in files:
                times[path][0].append(timed(lambda: run_ostrel(path)))
                times[path][1].append(timed(lambda: run_pillow(path)))

    print(f"{'file':34} {'ostrel ms':>9} {'Pillow ms':>9} {'speed-up':>8} {'best':>5} {'of':>5} {'speed-up':>8} "
          f"{'ostrel bytes':>12} {'Pillow bytes':>12} {'size':>6}")
    print(f"{'':34} {'median':>9} {'median':>9} {'':8} {'ostrel':>5} {'Pillow':>5}")
    medians, bests, ratios = [], [], []
    for path in files:
        t_ours, t_theirs = times[path]
        m_ours, m_theirs = statistics.median(t_ours), statistics.median(t_theirs)
        b_ours, b_theirs = min(t_ours), min(t_theirs)
        s_ours, s_theirs = sizes[path]
        medians.append(m_theirs / m_ours)
        bests.append(b_theirs / b_ours)
        ratios.append(s_ours / s_theirs)
        print(f"{os.path.basename(path):34} {m_ours * 1e3:9.1f} {m_theirs * 1e3:9.1f} {m_theirs / m_ours:7.2f}x "
              f"{b_ours * 1e3:5.1f} {b_theirs * 1e3:5.1f} {b_theirs / b_ours:7.2f}x "
              f"{s_ours:12d} {s_theirs:12d} {s_ours / s_theirs:5.2f}x")
    if files:
        print(f"{'geometric mean':34} {'':9} {'':9} {statistics.geometric_mean(medians):7.2f}x {'':5} {'':5} "
              f"{statistics.geometric_mean(bests):7.2f}x {'':12} {'':12} {statistics.geometric_mean(ratios):5.2f}x")
    print(f"{runs} rounds; aim: speed-up 3.00x or more, size 1.00x or less, on every file")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
