"""The desktop viewer's speed under a virtual X server.

- Key to picture: the time from taking a key (next file, next display mode,
  zoom in) to the last row of the new picture sent to the X server and drawn
  there (the viewer's own measure, OSTREL_VIEWER_TIMES), for a 2400 x 1600
  picture fitted to a 1280 x 1024 desktop.
- Animation: how late each frame reaches the desktop against its delay.
- Idle: the processor time the viewer takes while it shows a picture and
  nothing happens (utime + stime of /proc/PID/stat).

Run by scripts/bench.sh inside xvfb-run: python3 bench/viewer_bench.py OSTREL
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

OSTREL = sys.argv[1]
ROUNDS = 10
IDLE_SECONDS = 5


def lzw(pixels):
    codes, run = [256], 0
    for p in pixels:
        if run == 253:
            codes.append(256)
            run = 0
        codes.append(p)
        run += 1
    codes.append(257)
    data, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += 9
        while bits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        data.append(acc & 0xFF)
    out = bytearray(b"\x08")
    for i in range(0, len(data), 255):
        out += bytes((len(data[i:i + 255]),)) + data[i:i + 255]
    return out + b"\x00"


def gif(path, width, height, frames, delay=0):
    palette = bytearray(768)
    for i in range(256):
        palette[3 * i:3 * i + 3] = bytes(((i * 53) % 256, (i * 97 + 40) % 256, (255 - i * 3) % 256))
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + palette)
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for k in range(frames):
        out += b"\x21\xf9\x04\x00" + struct.pack("<H", delay) + b"\x00\x00"
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        row = [((x // 16 + k * 7) % 254) + 1 for x in range(width)]
        out += lzw(p for y in range(height) for p in row[y % 16:] + row[:y % 16])
    out += b"\x3b"
    with open(path, "wb") as f:
        f.write(out)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, check=True).stdout


def window():
    wid = xdotool("search", "--sync", "--onlyvisible", "--name", "ostrel").split()[0]
    xdotool("windowfocus", "--sync", wid)
    return wid


def wait_title(wid, words):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if words in xdotool("getwindowname", wid):
            return
        time.sleep(0.005)
    raise SystemExit("the viewer's title never said " + words)


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def times_of(path, kind):
    with open(path) as f:
        return [float(line.split()[-2]) for line in f if line.startswith(kind)]


def main():
    tmp = tempfile.mkdtemp()
    big = [os.path.join(tmp, name) for name in ("a.gif", "b.gif")]
    gif(big[0], 2400, 1600, 1)
    os.link(big[0], big[1])
    times = os.path.join(tmp, "times.txt")
    env = dict(os.environ, OSTREL_VIEWER_TIMES=times)

    viewer = subprocess.Popen([OSTREL, "view", *big, "--show"], env=env, stdout=subprocess.DEVNULL)
    wid = window()
    wait_title(wid, "a.gif")
    start = time.monotonic()
    ticks = cpu_ticks(viewer.pid)
    time.sleep(IDLE_SECONDS)
    idle = (cpu_ticks(viewer.pid) - ticks) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start)
    results = {}
    for name, keys, words in (("next file", ("Right",), ("b.gif", "a.gif")),
                              ("next display mode", ("d",), ("depth 16", "depth 8", "depth 5", "depth 4", "depth 3",
                                                             "depth 24")),
                              ("zoom in and out", ("plus", "minus"), ("zoom 80%", "zoom 53%"))):
        before = len(times_of(times, "key"))
        for r in range(ROUNDS):
            xdotool("key", keys[r % len(keys)])
            wait_title(wid, words[r % len(words)])
            time.sleep(0.05)
        results[name] = times_of(times, "key")[before:before + ROUNDS]
    xdotool("key", "q")
    viewer.wait(60)

    print("2400 x 1600 GIF on a 1280 x 1024 desktop (fitted: 1280 x 853), %d presses each:" % ROUNDS)
    for name, values in results.items():
        if values:
            print("  %-18s median %6.1f ms, max %6.1f ms (aim 60 ms)" % (name, statistics.median(values),
                                                                        max(values)))
    print("  idle: %.2f %% of one core over %d s" % (100 * idle, IDLE_SECONDS))

    anim = os.path.join(tmp, "anim.gif")
    gif(anim, 320, 200, 20, delay=5)
    open(times, "w").close()
    viewer = subprocess.Popen([OSTREL, "view", anim, "--show"], env=env, stdout=subprocess.DEVNULL)
    wid = window()
    start = time.monotonic()
    ticks = cpu_ticks(viewer.pid)
    time.sleep(4)
    playing = (cpu_ticks(viewer.pid) - ticks) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start)
    xdotool("key", "q")
    viewer.wait(60)
    late = times_of(times, "frame")
    if late:
        late.sort()
        print("animation 320 x 200, 20 frames of 50 ms: %d frames, lateness median %.1f ms, 99th %.1f ms, "
              "max %.1f ms (aim 10 ms); %.1f %% of one core while playing"
              % (len(late), statistics.median(late), late[int(0.99 * (len(late) - 1))], late[-1], 100 * playing))


main()
