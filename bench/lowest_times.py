"""Lowest decode times per build, from lines "BUILD NAME MS [ROUND]" on
standard input (BUILD the index of a build directory given as an argument,
NAME a decode_bench name such as memory/rastel/photo.gif/real_time, ROUND
the round, one process of that build).

Prints per path and file each build's lowest time, its ratio to giflib's
lowest time in the same process, and its time against the first build's.
The window path's cost against the plain output loop is given from the
lowest times and, where rounds are given, as the median and range of the
ratio within each process (the plain loop alone moves 10-30 % between
processes on a shared host, so one lowest time can make the ratio).
"""
import statistics
import sys


def main() -> None:
    builds = sys.argv[1:]
    low: dict[tuple[int, str], float] = {}
    per_round: dict[tuple[int, str], dict[str, float]] = {}  # (build, round) -> name -> ms
    for line in sys.stdin:
        build, name, ms, *round_ = line.split()
        key = (int(build), name)
        low[key] = min(low.get(key, float(ms)), float(ms))
        if round_:
            per_round.setdefault((int(build), round_[0]), {})[name] = float(ms)
    cases = sorted({(name.split("/")[0], name.split("/")[2]) for (_, name) in low})
    for i, build in enumerate(builds):
        print(f"build {i}: {build}")
    print(f"{'path':9}{'file':36}" + "".join(f"{'build ' + str(i):>27}" for i in range(len(builds))))
    for path, image in cases:
        row = f"{path:9}{image:36}"
        base = low.get((0, f"{path}/rastel/{image}/real_time"))
        for i in range(len(builds)):
            ours = low.get((i, f"{path}/rastel/{image}/real_time"))
            gif = low.get((i, f"{path}/giflib/{image}/real_time"))
            if ours is None or gif is None:
                row += f"{'-':>27}"
                continue
            against = f"{ours / base:5.2f}" if base else f"{'-':>5}"
            row += f"{ours:10.3f} ms {gif / ours:6.2f}x {against}"
        print(row)
    print("per build: lowest ms, ratio to giflib, time against build 0")
    images = sorted({image for (path, image) in cases})
    if any((i, f"window24/plain/{image}/real_time") in low for i in range(len(builds)) for image in images):
        print()
        print_table("window path's cost above the memory path / the plain output loop's (aim <= 0.8)",
                    len(builds), images, lambda i, image: lowest_window_cost(low, i, image))
        if per_round:
            print()
            print_table("the same ratio within each process: median [lowest - highest] over rounds",
                        len(builds), images, lambda i, image: window_cost_per_process(per_round, i, image))


def window_names(image: str) -> list[str]:
    return [f"{p}/{image}/real_time" for p in ("window24/rastel", "memory/rastel", "window24/plain")]


def lowest_window_cost(low: dict[tuple[int, str], float], build: int, image: str) -> str | None:
    window, memory, plain = (low.get((build, name)) for name in window_names(image))
    if window is None or memory is None or plain is None:
        return None
    return f"{window - memory:8.3f} /{plain:6.3f} ms {(window - memory) / plain:6.2f}"


def window_cost_per_process(per_round: dict[tuple[int, str], dict[str, float]], build: int, image: str) -> str | None:
    names = window_names(image)
    ratios = sorted((t[names[0]] - t[names[1]]) / t[names[2]]
                    for (b, _), t in per_round.items() if b == build and all(n in t for n in names))
    if not ratios:
        return None
    return f"{statistics.median(ratios):6.2f} [{ratios[0]:4.2f}-{ratios[-1]:4.2f}] {len(ratios):3d} runs"


def print_table(title: str, builds: int, images: list[str], cell) -> None:
    """One row per file, one column per build; a missing cell prints as '-'."""
    print(title)
    print(f"{'file':45}" + "".join(f"{'build ' + str(i):>27}" for i in range(builds)))
    for image in images:
        print(f"{image:45}" + "".join(cell(i, image) or f"{'-':>27}" for i in range(builds)))

if __name__ == "__main__":
    main()
