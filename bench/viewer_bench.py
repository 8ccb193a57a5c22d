"""The desktop viewer's speed under a virtual X server.

- Key to picture: the time from the key press sent to the X server (as
  xdotool sends it, through XTEST) to the last row of the new picture sent to
  the X server and drawn there, for a 2400 x 1600 picture fitted to a
  1280 x 1024 desktop: next file, next display mode, zoom in and out, each
  a second apart (the viewer decodes ahead meanwhile), then next file 0.1 s
  apart and a zoom pressed during the next file's decode ahead; with the
  decodes ahead done meanwhile, whole or stopped by a key.
- Animation: how late each frame reaches the desktop against its delay.
- Idle: the processor time the viewer's threads take, and how often they
  wake, while it shows a picture and nothing happens.

The virtual X server and the viewer run on the processors of
OSTREL_VIEWER_CORES (default: all), this script elsewhere when it is set.
Run by scripts/bench.sh: python3 bench/viewer_bench.py OSTREL
"""
import ctypes
import glob
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import plain_gif  # noqa: E402
import virtual_desktop  # noqa: E402

OSTREL = sys.argv[1]
CORES = os.environ.get("OSTREL_VIEWER_CORES")
ROUNDS = 12
IDLE_SECONDS = 10
# Seconds between keys: a person looking at each picture; the viewer decodes ahead meanwhile.
PACE = 1.0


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
        out += plain_gif.image_data(p for y in range(height) for p in row[y % 16:] + row[:y % 16])
    out += b"\x3b"
    with open(path, "wb") as f:
        f.write(out)


class Keyboard:
    """Key presses through XTEST, as xdotool makes them, each timed just before it is sent."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit("cannot open the X display " + display)

    def press(self, name):
        """Presses and releases the key; the time of the press (CLOCK_MONOTONIC, ms)."""
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        if code == 0:
            raise SystemExit("no key for " + name)
        sent = time.monotonic() * 1000
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XFlush(self.display)
        return sent


def pinned(command):
    return ["taskset", "-c", CORES] + command if CORES else command


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, check=True, timeout=60).stdout


def window(env):
    wid = xdotool(env, "search", "--sync", "--onlyvisible", "--name", "ostrel").split()[0]
    xdotool(env, "windowfocus", "--sync", wid)
    return wid


def lines_of(path, kind):
    try:
        with open(path) as f:
            return [line.split() for line in f if line.startswith(kind)]
    except FileNotFoundError:
        return []


def wait_lines(path, kind, count):
    """The file's lines of `kind` once there are `count`."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        lines = lines_of(path, kind)
        if len(lines) >= count:
            return lines
        time.sleep(0.002)
    raise SystemExit("the viewer never wrote its %d-th %s line" % (count, kind))


def threads_use(pid):
    """Processor time (ns) and wake-ups of all the viewer's threads so far."""
    ns = wakes = 0
    for task in glob.glob("/proc/%d/task/*" % pid):
        try:
            with open(task + "/schedstat") as f:
                ns += int(f.read().split()[0])
            with open(task + "/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        wakes += int(line.split()[1])
        except FileNotFoundError:
            pass
    return ns, wakes


def main():
    tmp = tempfile.mkdtemp()
    # More files than are decoded ahead: each next file is one not decoded before.
    big = [os.path.join(tmp, name) for name in ("a.gif", "b.gif", "c.gif", "d.gif", "e.gif", "f.gif")]
    gif(big[0], 2400, 1600, 1)
    for name in big[1:]:
        os.link(big[0], name)
    times = os.path.join(tmp, "times.txt")
    desktop = virtual_desktop.start(1280, 1024, cores=CORES)
    env = dict(desktop.env, OSTREL_VIEWER_TIMES=times)
    keyboard = Keyboard(desktop.display)

    viewer = subprocess.Popen(pinned([OSTREL, "view", *big, "--show"]), env=env, stdout=subprocess.DEVNULL)
    window(env)
    time.sleep(2)  # whatever the viewer does once shown is done
    before, began = threads_use(viewer.pid), time.monotonic()
    time.sleep(IDLE_SECONDS)
    after, spent = threads_use(viewer.pid), time.monotonic() - began
    idle_cpu = (after[0] - before[0]) / 1e9 / spent
    idle_wakes = (after[1] - before[1]) / spent
    results = {}
    ahead = {}  # the decodes ahead of each kind's presses: "ahead depth D T ms [stopped]"
    # Each kind of key: steps of (key, timed, seconds after it), gone round
    # until ROUNDS presses are timed. Last, keys faster than a decode: the
    # next file's pressed while the one after it may be decoded ahead, and a
    # zoom pressed while the next file surely is.
    kinds = (("next file", [("Right", True, PACE)]), ("previous file", [("Left", True, PACE)]),
             ("next display mode", [("d", True, PACE)]),
             ("zoom in and out", [("plus", True, PACE), ("minus", True, PACE)]),
             ("next file, 0.1 s apart", [("Right", True, 0.1)]),
             ("zoom, 0.02 s after next", [("Right", False, 0.02), ("plus", True, PACE),
                                          ("Right", False, 0.02), ("minus", True, PACE)]))
    for name, steps in kinds:
        values = []
        aheads = len(lines_of(times, "ahead"))
        step = 0
        while len(values) < ROUNDS:
            key, timed, pause = steps[step % len(steps)]
            step += 1
            count = len(lines_of(times, "key")) + 1
            sent = keyboard.press(key)
            done = float(wait_lines(times, "key", count)[-1][6])
            if timed:
                values.append(done - sent)
            time.sleep(pause)
        results[name] = values
        ahead[name] = lines_of(times, "ahead")[aheads:]
    keyboard.press("q")
    viewer.wait(60)

    print("2400 x 1600 GIF on a 1280 x 1024 desktop (fitted: 1280 x 853), from the X key press to the last "
          "row on the X server, %d presses each%s:" % (ROUNDS, ", on processors " + CORES if CORES else ""))
    for name, values in results.items():
        print("  %-23s median %6.1f ms, max %6.1f ms (aim 60 ms)" % (name, statistics.median(values), max(values)))
        whole = [float(line[3]) for line in ahead[name] if len(line) == 5]
        stopped = [float(line[3]) for line in ahead[name] if len(line) > 5]
        print("  %23s decoded ahead meanwhile: %d whole (median %.1f ms), %d stopped by a key (median %.1f ms)"
              % ("", len(whole), statistics.median(whole) if whole else 0, len(stopped),
                 statistics.median(stopped) if stopped else 0))
    print("  idle: %.3f %% of one core, %.1f wake-ups a second, over %d s" % (100 * idle_cpu, idle_wakes,
                                                                            IDLE_SECONDS))

    anim = os.path.join(tmp, "anim.gif")
    gif(anim, 320, 200, 20, delay=5)
    open(times, "w").close()
    viewer = subprocess.Popen(pinned([OSTREL, "view", anim, "--show"]), env=env, stdout=subprocess.DEVNULL)
    window(env)
    before, began = threads_use(viewer.pid), time.monotonic()
    time.sleep(6)
    after, spent = threads_use(viewer.pid), time.monotonic() - began
    keyboard.press("q")
    viewer.wait(60)
    desktop.stop()
    late = sorted(float(line[3]) for line in lines_of(times, "frame"))
    if late:
        print("animation 320 x 200, 20 frames of 50 ms: %d frames, lateness median %.1f ms, 99th %.1f ms, "
              "max %.1f ms (aim 10 ms); %.1f %% of one core while playing"
              % (len(late), statistics.median(late), late[int(0.99 * (len(late) - 1))], late[-1],
                 100 * (after[0] - before[0]) / 1e9 / spent))


main()
