"""Pillow's nearest-neighbour resize of the resize benchmark's picture, and
the ratios against the library and the plain loop.

    resize_pillow.py SOURCE.rgb RESULTS.json

SOURCE.rgb is the raw RGB picture resize_bench wrote (--raw_out), 4000 x
3000; RESULTS.json its Google Benchmark results (--benchmark_out). Pillow's
Image.resize(..., NEAREST) runs on the same pixels at the same sizes; the
median of several runs is taken. Times are CPU times on both sides.
"""
import json
import statistics
import sys
import time

from PIL import Image

WIDTH, HEIGHT = 4000, 3000
# benchmark name, its percent, the plain loop's name
CASES = [("ZTXRESIZE", 150), ("ZTXRESIZE", 50), ("XRESIZE", 125), ("XRESIZE", 50)]


def pillow_ms(image, percent, runs=7):
    size = (WIDTH * percent // 100, HEIGHT * percent // 100)
    times = []
    for _ in range(runs):
        start = time.process_time()
        image.resize(size, Image.Resampling.NEAREST)
        times.append((time.process_time() - start) * 1000)
    return statistics.median(times)


def main():
    raw_path, json_path = sys.argv[1], sys.argv[2]
    with open(raw_path, "rb") as f:
        image = Image.frombytes("RGB", (WIDTH, HEIGHT), f.read())
    with open(json_path) as f:
        results = json.load(f)["benchmarks"]
    # CPU time, on both sides: the machine may be shared. With repetitions
    # the mean is taken.
    ms = {}
    for r in results:
        if r.get("error_occurred"):
            sys.exit("resize benchmark failed: %s: %s" % (r["name"], r.get("error_message")))
        name = r.get("run_name", r["name"]).split("/real_time")[0]
        if r.get("run_type") == "aggregate":
            if r.get("aggregate_name") == "mean":
                ms[name] = r["cpu_time"]  # milliseconds
        elif name not in ms or r.get("repetitions", 1) <= 1:
            ms.setdefault(name, r["cpu_time"])

    print("\n%-14s %10s %11s %10s %14s %15s" % ("resize", "rastel ms", "plain ms", "Pillow ms",
                                                 "rastel/plain", "Pillow/rastel"))
    for name, percent in CASES:
        ours = ms["%s/%d" % (name, percent)]
        plain = ms["plain_loop/%d" % percent]
        pil = pillow_ms(image, percent)
        print("%-14s %10.2f %11.2f %10.2f %14.2f %15.2f" % ("%s %.2fx" % (name, percent / 100), ours, plain,
                                                             pil, ours / plain, pil / ours))
    print("aim: rastel/plain at most 1.5, Pillow/rastel above 1")


if __name__ == "__main__":
    main()
