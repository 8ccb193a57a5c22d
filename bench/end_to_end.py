#!/usr/bin/env python3
"""A GIF shown and saved as a PNG, end to end, against Pillow.

For each GIF file given (default: every *.gif of the shared benchmark folder):
  ostrel   the program run as a user runs it: `ostrel view FILE --window OUT.png`
           (process start, library load, decode, PNG encoding and writing);
  Pillow   in this process: Image.open(FILE).convert("RGB").save(OUT.png),
           without the interpreter's start-up.
Both must give the same pixels, or the file is reported and the run fails.
Prints the best of several runs of each (the least disturbed by other work on the machine), the speed ratio, and the sizes.

  end_to_end.py OSTREL [FILE.gif ...] [--runs=N]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image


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
    for arg in argv[2:]:
        if arg.startswith("--runs="):
            runs = int(arg[len("--runs="):])
        elif arg.endswith(".gif"):
            files.append(arg)
    if not files:
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        folder = os.path.join(os.path.dirname(root), "shared", "bench")
        if not os.path.isdir(folder):
            print(f"end_to_end: no GIF files given and {folder} is absent", file=sys.stderr)
            return 2
        files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".gif"))

    failed = False
    print(f"{'file':34} {'ostrel ms':>9} {'Pillow ms':>9} {'speed-up':>8} "
          f"{'ostrel bytes':>12} {'Pillow bytes':>12} {'size':>6}")
    with tempfile.TemporaryDirectory() as work:
        ours = os.path.join(work, "ostrel.png")
        theirs = os.path.join(work, "pillow.png")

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
        print("aim: speed-up 2.00x or more, size 1.00x or less, on every file")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
