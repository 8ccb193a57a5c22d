"""The desktop screen: stand-in displays in a real X11 window.

Under a virtual X server (Xvfb) with keys sent by xdotool and screenshots
taken by ImageMagick's import, the window must show exactly the stand-in's
own snapshot, Escape must stop a decode, and programs that do not ask for a
screen must not link the desktop's libraries. Skipped, with a message, where
Xvfb, xdotool or ImageMagick are missing.

Arguments: the paths of librastel.so and libzt_setup.so (the programs and the
sample picture are found beside them in the build tree).
"""
import ctypes
import ctypes.util
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import plain_gif  # noqa: E402
import virtual_desktop  # noqa: E402

LIB_DIR = os.path.dirname(os.path.abspath(sys.argv[1]))
BUILD_DIR = os.path.dirname(LIB_DIR)
OSTREL = os.path.join(BUILD_DIR, "bin", "ostrel")
OSL = os.path.join(BUILD_DIR, "bin", "osl")
SAMPLE = os.path.join(BUILD_DIR, "sample", "ostrel_sample.gif")
MODULE = os.path.join(LIB_DIR, "libwin16_screen.so")
MISSING = virtual_desktop.missing_tools()
WAIT = 60  # seconds; generous for sanitizer builds, never reached when things work


def needed_libraries(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def gif_of_rows(path, width, height):
    """A GIF whose every row holds colours 1..255 but never the background
    colour 0, coded with 9-bit codes only (a clear code every 253 pixels)."""
    palette = bytearray(768)
    for i in range(1, 256):
        palette[3 * i:3 * i + 3] = bytes((i, 255 - i, (i * 7) % 256))
    pixels = ((x + y) % 255 + 1 for y in range(height) for x in range(width))
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + palette)
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out += plain_gif.image_data(pixels) + b"\x3b"
    with open(path, "wb") as f:
        f.write(out)


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]


def ask_to_close(display, wid):
    """Asks the window to close as a window manager does: WM_DELETE_WINDOW."""
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.encode())
    event = ClientMessage(type=33, send_event=1, window=int(wid), format=32,
                          message_type=x.XInternAtom(dpy, b"WM_PROTOCOLS", 0))
    event.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(dpy, int(wid), 0, 0, ctypes.byref(event))
    x.XCloseDisplay(dpy)


def rgb_of_png(path):
    return subprocess.run(["stream", "-map", "rgb", "-storage-type", "char", path, "-"],
                          capture_output=True, check=True).stdout


class Linking(unittest.TestCase):
    def test_only_the_screen_module_links_the_desktop_libraries(self):
        programs = [os.path.join(LIB_DIR, name) for name in ("libwin16.so", "librastel.so", "libzt_setup.so")]
        programs += [p for p in (OSTREL, OSL) if os.path.exists(p)]
        for path in programs:
            with self.subTest(path=os.path.basename(path)):
                self.assertFalse([n for n in needed_libraries(path) if n.startswith(("libX", "libxcb"))])
        self.assertIn("libX11.so.6", needed_libraries(MODULE))


class WithoutDesktop(unittest.TestCase):
    def test_show_says_why_in_one_line(self):
        cases = [(None, "DISPLAY is not set"), (":97531", "cannot open the X display")]
        for display, why in cases:
            with self.subTest(display=display):
                env = dict(os.environ)
                env.pop("DISPLAY", None)
                if display:
                    env["DISPLAY"] = display
                r = subprocess.run([OSTREL, "view", SAMPLE, "--show"], env=env, capture_output=True, text=True,
                                   timeout=WAIT)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, "")
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn("no desktop", r.stderr)
                self.assertIn(why, r.stderr)


@unittest.skipIf(MISSING, "desktop tests skipped: missing " + ", ".join(MISSING) +
                 " (Debian packages xvfb, xdotool, imagemagick)")
class OnVirtualDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        try:
            cls.desktop = virtual_desktop.start(1280, 1024, WAIT)
        except virtual_desktop.NotStarted as why:
            raise unittest.SkipTest(str(why))
        cls.env = cls.desktop.env

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop(WAIT)
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, check=True,
                              timeout=WAIT).stdout

    def start(self, *args):
        self.desktop.let_in(WAIT)
        viewer = subprocess.Popen(list(args), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(viewer.stderr.close)
        self.addCleanup(viewer.stdout.close)
        self.addCleanup(viewer.kill)
        return viewer

    def wait_until_shown(self, viewer):
        """Reads the viewer's output up to its word that the window holds the whole picture."""
        for line in viewer.stdout:
            if "press a key" in line:
                return
        self.fail("the viewer ended early: " + viewer.stderr.read())

    def window(self):
        """The screen's window, once it is on the desktop, with the keyboard focus."""
        wid = self.xdotool("search", "--sync", "--onlyvisible", "--class", "Win16Screen").split()[0]
        self.xdotool("windowfocus", "--sync", wid)
        return wid

    def screen_rgb(self, wid):
        return subprocess.run(["import", "-window", wid, "-depth", "8", "rgb:-"], env=self.env, capture_output=True,
                              check=True, timeout=WAIT).stdout

    def screen_until(self, wid, done):
        """Screenshots of the window, a tenth of a second apart, until done(previous, latest)."""
        deadline = time.monotonic() + WAIT
        previous = self.screen_rgb(wid)
        while time.monotonic() < deadline:
            time.sleep(0.1)
            latest = self.screen_rgb(wid)
            if done(previous, latest):
                return latest
            previous = latest
        self.fail("the window never showed what was waited for")

    def settled(self, wid, wanted):
        """The window once it has shown the same wanted picture for a second."""
        deadline = time.monotonic() + WAIT
        since, previous = time.monotonic(), None
        while time.monotonic() < deadline:
            latest = self.screen_rgb(wid)
            if latest != previous or not wanted(latest):
                since, previous = time.monotonic(), latest
            elif time.monotonic() - since >= 1:
                return latest
            time.sleep(0.1)
        self.fail("the window never settled on what was waited for")

    def screenshot(self, wid, name):
        png = self.path(name)
        subprocess.run(["import", "-window", wid, png], env=self.env, check=True, timeout=WAIT)
        return png

    def test_window_shows_the_stand_in_snapshot(self):
        # With --zoom the window shows the zoomed picture, which is what --window writes then.
        for depth, zoom in ((24, []), (8, []), (4, []), (8, ["--zoom", "640x400"])):
            with self.subTest(depth=depth, zoom=zoom):
                snapshot = self.path("snapshot%d%s.png" % (depth, "zoomed" if zoom else ""))
                viewer = self.start(OSTREL, "view", SAMPLE, "--show", "--depth", str(depth), "--window", snapshot,
                                    *zoom)
                # The viewer says so once the window holds the whole picture.
                self.wait_until_shown(viewer)
                wid = self.window()
                shot = self.screenshot(wid, "screen%d%s.png" % (depth, "zoomed" if zoom else ""))
                self.assertEqual(rgb_of_png(shot), rgb_of_png(snapshot))
                self.xdotool("key", "space")
                self.assertEqual(viewer.wait(WAIT), 0, viewer.stderr.read())

    def test_escape_stops_the_decode_of_a_large_image(self):
        width, height = 1000, 1200
        big = self.path("rows.gif")
        gif_of_rows(big, width, height)
        shown = self.path("stopped.png")
        viewer = self.start(OSTREL, "view", big, "--show", "--pace", "200", "--window", shown,
                            "--background", "0,0,0")
        wid = self.window()
        # Escape once the decode has shown a row: then some rows are decoded, not all.
        self.screen_until(wid, lambda before, now: now != bytes(len(now)))
        self.xdotool("key", "Escape")
        out, err = viewer.communicate(timeout=WAIT)
        self.assertEqual(viewer.returncode, 1, err)
        self.assertIn("stopped by Escape", err)
        self.assertNotIn("press a key", out)
        # Rows the decode reached hold no background colour (black).
        rgb = rgb_of_png(shown)
        stride = 3 * width
        decoded = sum(1 for y in range(height) if bytes(3) not in
                      [rgb[y * stride + 3 * x:y * stride + 3 * x + 3] for x in range(0, width, 97)])
        self.assertGreater(decoded, 0)
        self.assertLess(decoded, height)
        # Where the viewer counts the lines it showed, it counts those.
        said = re.search(r"(\d+) of %d lines shown" % height, err)
        if said:
            self.assertEqual(int(said.group(1)), decoded)

    @unittest.skipUnless(os.path.exists(OSL), "the launcher osl is not built")
    def test_launcher_shows_its_panel_and_enter_closes_it(self):
        snapshot = self.path("launcher.png")
        # The clock stands still: the panel stays until a key closes it.
        env = dict(self.env, WIN16_SCREEN="1", WIN16_CLOCK="stopped", WIN16_SNAPSHOT=snapshot)
        self.desktop.let_in(WAIT)
        launcher = subprocess.Popen([OSL], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(launcher.stderr.close)
        self.addCleanup(launcher.kill)
        wid = self.window()

        def one_colour(rgb):
            return rgb == rgb[:3] * (len(rgb) // 3)

        # Drawn: the same panel for a second (a busy machine may pause the copy to the window midway).
        panel = self.settled(wid, lambda now: not one_colour(now))
        self.xdotool("key", "Return")
        self.screen_until(wid, lambda before, now: one_colour(now))
        # The stand-in's own picture of the display as the panel closed.
        self.assertEqual(panel, rgb_of_png(snapshot))
        ask_to_close(self.env["DISPLAY"], wid)
        self.assertEqual(launcher.wait(WAIT), 0, launcher.stderr.read())

    def test_closing_the_window_ends_the_viewer(self):
        closers = {"asked by the window manager": lambda wid: ask_to_close(self.env["DISPLAY"], wid),
                   "destroyed": lambda wid: self.xdotool("windowclose", wid)}
        for how, close in closers.items():
            with self.subTest(how=how):
                # With an output, --show shows that one picture until a key or the close.
                viewer = self.start(OSTREL, "view", SAMPLE, "--show", "--window", self.path("closing.png"))
                self.wait_until_shown(viewer)
                close(self.window())
                self.assertEqual(viewer.wait(WAIT), 0, viewer.stderr.read())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
