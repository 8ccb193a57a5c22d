"""The row operations done by Pillow on a picture of the same size, beside
the times adjust_bench measured through the library's exports and with
plain loops.

Argument: the file adjust_bench wrote with --times_out (lines of
"operation exports-ms plain-ms"). Each Pillow transform is timed seven
times; the median counts.
"""
import os
import statistics
import sys
import time

try:
    from PIL import Image
except ImportError:
    # Pillow is the Debian package python3-pil, for the system's Python.
    SYSTEM_PYTHON = "/usr/bin/python3"
    if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, *sys.argv])
    sys.exit("adjust_pillow.py: Pillow (python3-pil) is not installed")


def brightness(p):
    return lambda v: min(v * p // 100, 255)


def contrast(p):
    def level(v):
        if p >= 100:
            a = p - 100
            return min(v + (v - 128) * a // 100, 255) if v >= 128 else max(v - (127 - v) * a // 100, 0)
        return v - (v - 128) * p // 100 if v >= 128 else v + (127 - v) * p // 100
    return level


def table(level, mask=7):
    """Image.point's table: red, green and blue bands; mask bits 1 blue,
    2 green, 4 red."""
    same = list(range(256))
    mapped = [level(v) for v in range(256)]
    return [x for bit in (4, 2, 1) for x in (mapped if mask & bit else same)]


def median_ms(work, runs=7):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        work()
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)


def main():
    measured = {}
    with open(sys.argv[1]) as f:
        for line in f:
            name, exports, plain = line.rstrip("\n").split("\t")
            measured[name] = (float(exports), float(plain))

    picture = Image.frombytes("RGB", (4000, 3000), os.urandom(4000 * 3000 * 3))
    mosaic_picture = picture.crop((0, 0, 3200, 3000))
    grey_matrix = (0.3, 0.6, 0.1, 0)
    pillow = {
        "brightness 150": lambda: picture.point(table(brightness(150))),
        "brightness 80 mask 5": lambda: picture.point(table(brightness(80), 5)),
        "contrast 150": lambda: picture.point(table(contrast(150))),
        "contrast 50": lambda: picture.point(table(contrast(50))),
        "grey": lambda: picture.convert("L", grey_matrix).convert("RGB"),
        "mosaic": lambda: mosaic_picture.reduce(2).resize(mosaic_picture.size, Image.NEAREST),
    }
    print("Pillow %s: point with the same table for brightness and contrast; grey by convert(\"L\", %s) "
          "and back to RGB; mosaic (3200 wide, the widest row pair the library takes) by reduce(2) and a nearest-neighbour "
          "resize back; the repacking has no Pillow counterpart." % (Image.__version__, grey_matrix))
    print("%-22s %11s %9s %10s %16s %17s" % ("x 3000 rows", "exports ms", "plain ms", "Pillow ms",
                                              "exports / plain", "exports / Pillow"))
    for name, (exports, plain) in measured.items():
        line = "%-22s %11.2f %9.2f" % (name, exports, plain)
        if name in pillow:
            ms = median_ms(pillow[name])
            line += " %10.2f %16.2f %17.2f" % (ms, exports / plain, exports / ms)
        else:
            line += " %10s %16.2f %17s" % ("-", exports / plain, "-")
        print(line)


if __name__ == "__main__":
    main()
