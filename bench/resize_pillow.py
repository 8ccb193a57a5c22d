"""Pillow's nearest-neighbour resize of the resize benchmark's picture, and
the ratios against the library and the plain loop.

    resize_pillow.py SOURCE.rgb RESULTS.json

SOURCE.rgb is the raw RGB picture resize_bench wrote (--raw_out), 4000 x
3000; RESULTS.json its Google Benchmark results (--benchmark_out), best
with repetitions. Pillow's Image.resize(..., NEAREST) runs on the same
pixels at the same sizes, as many times as the library's repetitions and at
least 7. Times are CPU times on both sides; the ratios are given for the
medians and for the fastest runs, since a shared machine slows some runs of
either side.
"""
import json
import statistics
import sys
import time

from PIL import Image

WIDTH, HEIGHT = 4000, 3000
# benchmark name, its percent, the plain loop's name
CASES = [("ZTXRESIZE", 150), ("ZTXRESIZE", 50), ("XRESIZE", 125), ("XRESIZE", 50)]


def pillow_ms(image, percent, runs):
    size = (WIDTH * percent // 100, HEIGHT * percent // 100)
    times = []
    for _ in range(runs):
        start = time.process_time()
        image.resize(size, Image.Resampling.NEAREST)
        times.append((time.process_time() - start) * 1000)
    return times


def main():
    raw_path, json_path = sys.argv[1], sys.argv[2]
    with open(raw_path, "rb") as f:
        image = Image.frombytes("RGB", (WIDTH, HEIGHT), f.read())
    with open(json_path) as f:
        results = json.load(f)["benchmarks"]
    # CPU time of every run (each repetition is one), in milliseconds.
    ms = {}
    for r in results:
        if r.get("error_occurred"):
            sys.exit("resize benchmark failed: %s: %s" % (r["name"], r.get("error_message")))
        if r.get("run_type") == "aggregate":
            continue
        name = r.get("run_name", r["name"]).split("/real_time")[0]
        ms.setdefault(name, []).append(r["cpu_time"])

    print("\n%-14s %17s %17s %17s %14s %17s" % ("resize", "rastel ms", "plain ms", "Pillow ms",
                                                  "rastel/plain", "Pillow/rastel"))
    print("%-14s %17s %17s %17s %14s %17s" % ("", "median fastest", "median fastest", "median fastest",
                                               "median", "median fastest"))
    for name, percent in CASES:
        ours = ms["%s/%d" % (name, percent)]
        plain = ms["plain_loop/%d" % percent]
        pil = pillow_ms(image, percent, max(7, len(ours)))
        med = statistics.median
        print("%-14s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %14.2f %8.2f %8.2f" % (
            "%s %.2fx" % (name, percent / 100), med(ours), min(ours), med(plain), min(plain), med(pil), min(pil),
            med(ours) / med(plain), med(pil) / med(ours), min(pil) / min(ours)))
    print("aim: rastel/plain at most 1.5, Pillow/rastel above 1 (at 0.5x XRESIZE at least 1.2)")


if __name__ == "__main__":
    main()
