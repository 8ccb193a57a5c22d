"""The desktop viewer: `ostrel view FILE|FOLDER... --show` and `ostrel` alone.

Under a virtual X server (Xvfb), keys sent with xdotool, the window read back
with ImageMagick's import: after each key the window must equal, pixel for
pixel, what the command-line form writes (--depth, --frame, --zoom, adjust
...), cut or framed as the window places it; q, Escape and closing end the
viewer with 0; osl ends in the viewer's window on the current folder. Skipped,
with a message, where Xvfb, xdotool or ImageMagick are missing.

Arguments: the paths of librastel.so and libzt_setup.so (the programs and the
sample picture are found beside them in the build tree).
"""
import os
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import plain_gif  # noqa: E402
import virtual_desktop  # noqa: E402

try:
    from PIL import Image, features
except ImportError:
    Image = features = None

LIB_DIR = os.path.dirname(os.path.abspath(sys.argv[1]))
BUILD_DIR = os.path.dirname(LIB_DIR)
OSTREL = os.path.join(BUILD_DIR, "bin", "ostrel")
OSL = os.path.join(BUILD_DIR, "bin", "osl")
SAMPLE = os.path.join(BUILD_DIR, "sample", "ostrel_sample.gif")
MISSING = virtual_desktop.missing_tools()
WAIT = 60  # seconds; generous for sanitizer builds, never reached when things work
SCREEN = (800, 600)
# q and closing end the viewer at once, not after a decode or a timer; the
# bound is far above that, for a loaded machine and the sanitizer build's exit.
QUIT_WITHIN = 20


def write_gif(path, width, height, frames, delay=0, loops=None):
    """A GIF of full-screen frames, each a function (x, y) -> colour 1..255
    of a palette of strong colours; `delay` in hundredths of a second."""
    palette = bytearray(768)
    for i in range(1, 256):
        palette[3 * i:3 * i + 3] = bytes(((i * 53) % 256, (i * 97 + 40) % 256, (255 - i * 3) % 256))
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + palette)
    if loops is not None:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", loops) + b"\x00"
    coded = {}  # a frame given again is coded once
    for colour in frames:
        if colour not in coded:
            coded[colour] = plain_gif.image_data(colour(x, y) for y in range(height) for x in range(width))
        out += b"\x21\xf9\x04\x00" + struct.pack("<H", delay) + b"\x00\x00"
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        out += coded[colour]
    out += b"\x3b"
    with open(path, "wb") as f:
        f.write(out)


def rgb_of_png(path):
    return subprocess.run(["stream", "-map", "rgb", "-storage-type", "char", path, "-"],
                          capture_output=True, check=True).stdout


def crop(rgb, width, x, y, w, h):
    return b"".join(rgb[3 * ((y + r) * width + x):3 * ((y + r) * width + x + w)] for r in range(h))


def opened(rgb, w, h):
    """A first picture in the window it opens: no side below a fifth of the screen's."""
    return framed(rgb, w, h, max(w, SCREEN[0] // 5), max(h, SCREEN[1] // 5))


def framed(rgb, w, h, room_w, room_h, background=(0, 0, 0)):
    """A picture smaller than the window, centred on the background."""
    x, y = (room_w - w) // 2, (room_h - h) // 2
    back = bytes(background)
    rows = []
    for r in range(room_h):
        if y <= r < y + h:
            rows.append(back * x + rgb[3 * w * (r - y):3 * w * (r - y + 1)] + back * (room_w - w - x))
        else:
            rows.append(back * room_w)
    return b"".join(rows)


@unittest.skipIf(MISSING, "desktop viewer tests skipped: missing " + ", ".join(MISSING) +
                 " (Debian packages xvfb, xdotool, imagemagick)")
class DesktopViewer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        try:
            cls.desktop = virtual_desktop.start(*SCREEN, WAIT)
        except virtual_desktop.NotStarted as why:
            raise unittest.SkipTest(str(why))
        cls.env = cls.desktop.env
        cls.pictures = os.path.join(cls.tmp.name, "pictures")
        os.mkdir(cls.pictures)
        # Names in an order that is not the order of creation.
        write_gif(cls.picture("b-still.gif"), 160, 120, [lambda x, y: (x // 4 + y // 3) % 255 + 1])
        write_gif(cls.picture("a-small.gif"), 100, 80, [lambda x, y: (x * y) % 255 + 1])
        write_gif(cls.picture("c-frames.gif"), 90, 60,
                  [lambda x, y: 10, lambda x, y: 100 + x % 20, lambda x, y: 200 - y % 30], delay=40, loops=0)
        with open(cls.picture("notes.txt"), "w") as f:
            f.write("not a picture\n")
        # Wider than the screen.
        write_gif(os.path.join(cls.tmp.name, "wide.gif"), 1000, 500, [lambda x, y: (x // 7 + y // 5) % 255 + 1])

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop(WAIT)
        cls.tmp.cleanup()

    @classmethod
    def picture(cls, name):
        return os.path.join(cls.pictures, name)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, check=True,
                              timeout=WAIT).stdout

    def start(self, *args, cwd=None, env=None):
        viewer = subprocess.Popen([OSTREL, *args], env=env or self.env, cwd=cwd, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        self.addCleanup(viewer.stderr.close)
        self.addCleanup(viewer.stdout.close)
        self.addCleanup(viewer.kill)
        self.addCleanup(self.close_windows)
        return viewer

    def close_windows(self):
        for wid in subprocess.run(["xdotool", "search", "--class", "Win16Screen"], env=self.env,
                                  capture_output=True, text=True).stdout.split():
            subprocess.run(["xdotool", "windowclose", wid], env=self.env, capture_output=True)

    def window(self, name="ostrel"):
        wid = self.xdotool("search", "--sync", "--onlyvisible", "--name", name).split()[0]
        self.xdotool("windowfocus", "--sync", wid)
        return wid

    def title(self, wid):
        return self.xdotool("getwindowname", wid).strip()

    def wait_title(self, wid, *words):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            now = self.title(wid)
            if all(w in now for w in words):
                return now
            time.sleep(0.05)
        self.fail("the title never said %s: %r" % (words, self.title(wid)))

    def size(self, wid):
        out = self.xdotool("getwindowgeometry", "--shell", wid)
        values = dict(line.split("=") for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def shot(self, wid):
        return subprocess.run(["import", "-window", wid, "-depth", "8", "rgb:-"], env=self.env,
                              capture_output=True, check=True, timeout=WAIT).stdout

    def assert_shows(self, wid, expected, what):
        """The window comes to show `expected`, or one of a list of pictures
        (it may still be on its way)."""
        choices = expected if isinstance(expected, list) else [expected]
        expected = choices[0]
        deadline = time.monotonic() + WAIT
        while True:
            now = self.shot(wid)
            if now in choices:
                return
            if time.monotonic() > deadline:
                break
            time.sleep(0.05)
        differ = sum(1 for i in range(0, min(len(now), len(expected)), 3) if now[i:i + 3] != expected[i:i + 3])
        self.fail("%s: the window differs from the command line's picture (%d bytes against %d, %d pixels differ)"
                  % (what, len(now), len(expected), differ))

    def written(self, *args):
        """The window that the command-line form writes, as RGB."""
        out = self.path("written.png")
        subprocess.run([OSTREL, *args, "--window", out], env=self.env, check=True, capture_output=True,
                       timeout=WAIT)
        return rgb_of_png(out)

    def press(self, wid, key, *title_words):
        self.xdotool("key", key)
        if title_words:
            return self.wait_title(wid, *title_words)
        return None

    def line_of(self, viewer):
        """The viewer's next line on standard output."""
        ready, _, _ = select.select([viewer.stdout], [], [], WAIT)
        self.assertTrue(ready, "the viewer said nothing")
        return viewer.stdout.readline().strip()

    def quit_with(self, viewer, wid, key):
        self.xdotool("key", key)
        self.assertEqual(viewer.wait(WAIT), 0, viewer.stderr.read())

    def test_files_and_folders_in_name_order_and_the_navigation_keys(self):
        still = self.picture("b-still.gif")
        viewer = self.start("view", still, self.pictures, "--show")
        wid = self.window()
        self.wait_title(wid, "b-still.gif, 1/4")
        self.assertTrue(self.title(wid).startswith("ostrel \u2014 b-still.gif, 1/4, frame 1/1, depth 24, zoom 100%"),
                        self.title(wid))
        self.assertEqual(self.size(wid), (160, 120))
        self.assert_shows(wid, self.written("view", still), "first file")
        small = framed(self.written("view", self.picture("a-small.gif")), 100, 80, 160, 120)
        plain = self.written("view", still)
        # The animation plays: any of its frames.
        frames = [framed(self.written("view", self.picture("c-frames.gif"), "--frame", str(k)), 90, 60, 160, 120)
                  for k in range(3)]
        # The folder's pictures follow in name order; its text file is left out.
        steps = [("Right", "a-small.gif, 2/4", small), ("space", "b-still.gif, 3/4", plain),
                 ("Next", "c-frames.gif, 4/4", frames), ("Right", "b-still.gif, 1/4", plain),
                 ("Left", "c-frames.gif, 4/4", frames), ("BackSpace", "b-still.gif, 3/4", plain),
                 ("Prior", "a-small.gif, 2/4", small), ("End", "c-frames.gif, 4/4", frames),
                 ("Home", "b-still.gif, 1/4", plain)]
        for key, words, expected in steps:
            with self.subTest(key=key):
                self.press(wid, key, words)
                self.assert_shows(wid, expected, key)
        self.quit_with(viewer, wid, "q")

    def fades_to_black_and_back(self, viewer, wid, original, times):
        """f fades the palette through the library's fade records: every
        window seen meanwhile is the picture darker (no colour brighter), the
        held black step shows black, and the fade ends on the picture.
        `times` is the viewer's OSTREL_VIEWER_TIMES file: it says when an f
        has ended, seen or not (on a busy machine a whole fade can pass
        between two looks at the title)."""
        darker = black = False
        deadline = time.monotonic() + 3 * WAIT
        while not (darker and black) and time.monotonic() < deadline:
            ended = self.keys_ended(times, "f")
            self.press(wid, "f")
            while ", fade " not in self.title(wid) and self.keys_ended(times, "f") == ended:
                self.assertLess(time.monotonic(), deadline, "the fade never began")
            while True:
                before = self.title(wid)
                if ", fade " not in before:
                    break
                self.assertLess(time.monotonic(), deadline, "the fade never ended")
                # The black step held still while it is looked at: the viewer stopped.
                holding = "fade 0/32" in before
                if holding:
                    os.kill(viewer.pid, signal.SIGSTOP)
                try:
                    now = self.shot(wid)
                    after = self.title(wid)
                finally:
                    if holding:
                        os.kill(viewer.pid, signal.SIGCONT)
                self.assertEqual(len(now), len(original))
                self.assertTrue(all(a <= b for a, b in zip(now, original)), "a fade step is brighter: " + before)
                if now != original:
                    darker = True
                # The library keeps a colour byte of 0 a 1: 1/32 of the darkest
                # step the display can show. Stopped just as the next step was
                # drawn, the window may hold some of it: then black is looked for again.
                if "fade 0/32" in after and max(now) <= 8:
                    black = True
            while self.keys_ended(times, "f") == ended:
                self.assertLess(time.monotonic(), deadline, "the fade never ended")
                time.sleep(0.05)
            self.assert_shows(wid, original, "after the fade")
        self.assertTrue(darker, "no darker step was seen")
        self.assertTrue(black, "the black step was never seen")

    @staticmethod
    def keys_ended(times, character):
        """How many keys typing `character` the viewer has finished, by its times file."""
        try:
            with open(times) as f:
                return sum(1 for line in f if line.startswith("key ") and line.split()[2] == character)
        except FileNotFoundError:
            return 0

    def test_display_modes_each_decoded_again_and_f_fades_at_256_colours(self):
        still = self.picture("b-still.gif")
        times = self.path("times-fade.txt")
        viewer = self.start("view", still, "--show", "--depth", "8", env=dict(self.env, OSTREL_VIEWER_TIMES=times))
        wid = self.window()
        self.wait_title(wid, "depth 8")
        self.assert_shows(wid, self.written("view", still, "--depth", "8"), "depth 8")
        self.fades_to_black_and_back(viewer, wid, self.written("view", still, "--depth", "8"), times)
        # d goes round every display mode; f fades in the 256-colour mode only.
        for depth in (5, 4, 3, 24, 16, 8):
            with self.subTest(depth=depth):
                self.press(wid, "d", "depth %d," % depth)
                expected = self.written("view", still, "--depth", str(depth))
                self.assert_shows(wid, expected, "depth %d" % depth)
                if depth == 8:
                    self.fades_to_black_and_back(viewer, wid, expected, times)
                else:
                    self.press(wid, "f", "256-colour mode")
                    self.assert_shows(wid, expected, "f at depth %d" % depth)
        self.quit_with(viewer, wid, "Escape")

    def test_zoom_equals_the_command_line_at_every_display_mode(self):
        still = self.picture("b-still.gif")
        viewer = self.start("view", still, "--show", "--depth", "3")
        wid = self.window()
        self.wait_title(wid, "depth 3,", "zoom 100%")
        self.press(wid, "plus", "zoom 150%")
        # The zoom stays while d goes round the display modes.
        for depth in (3, 24, 16, 8, 5, 4):
            with self.subTest(depth=depth):
                if depth != 3:
                    self.press(wid, "d", "depth %d," % depth, "zoom 150%")
                zoomed = self.written("view", still, "--depth", str(depth), "--zoom", "240x180")
                self.assert_shows(wid, crop(zoomed, 240, 0, 0, 160, 120), "zoom in at depth %d" % depth)
        self.press(wid, "minus", "zoom 100%")
        self.press(wid, "minus", "zoom 67%")
        self.assert_shows(wid, framed(self.written("view", still, "--depth", "4", "--zoom", "107x80"), 107, 80, 160, 120),
                          "zoom out at depth 4")
        self.quit_with(viewer, wid, "q")

    def test_zoom_fit_and_scroll(self):
        still = self.picture("b-still.gif")
        viewer = self.start("view", still, "--show")
        wid = self.window()
        self.wait_title(wid, "zoom 100%")
        # 150 %: 240 x 180, its top left corner in the window until scrolled.
        self.press(wid, "plus", "zoom 150%")
        zoomed = self.written("view", still, "--zoom", "240x180")
        self.assert_shows(wid, crop(zoomed, 240, 0, 0, 160, 120), "zoom in")
        self.press(wid, "l")
        self.press(wid, "j")
        self.assert_shows(wid, crop(zoomed, 240, 20, 15, 160, 120), "scrolled right and down")
        self.press(wid, "h")
        self.press(wid, "k")
        self.assert_shows(wid, crop(zoomed, 240, 0, 0, 160, 120), "scrolled back")
        # The scroll stops at the picture's edge.
        for _ in range(6):
            self.press(wid, "l")
        self.assert_shows(wid, crop(zoomed, 240, 80, 0, 160, 120), "scrolled to the right edge")
        self.xdotool("mousemove", "--window", wid, "100", "60", "mousedown", "1", "mousemove", "--window", wid,
                     "130", "60", "mouseup", "1")
        self.assert_shows(wid, crop(zoomed, 240, 50, 0, 160, 120), "dragged")
        self.xdotool("click", "5")
        self.assert_shows(wid, crop(zoomed, 240, 50, 48, 160, 120), "wheel")
        # Back through 100 % to 67 %: 107 x 80, centred on the background.
        self.press(wid, "minus", "zoom 100%")
        self.press(wid, "minus", "zoom 67%")
        self.assert_shows(wid, framed(self.written("view", still, "--zoom", "107x80"), 107, 80, 160, 120), "zoom out")
        # With Control held the wheel zooms: towards the user out, away in.
        # Control is let go only once the title shows the step.
        self.xdotool("keydown", "ctrl", "click", "5")
        self.wait_title(wid, "zoom 44%")
        self.xdotool("click", "4")
        self.wait_title(wid, "zoom 67%")
        self.xdotool("click", "4")
        self.wait_title(wid, "zoom 100%")
        self.xdotool("keyup", "ctrl")
        self.assert_shows(wid, self.written("view", still), "wheel zoomed back")
        self.press(wid, "minus", "zoom 67%")
        self.press(wid, "1", "zoom 100%")
        self.assert_shows(wid, self.written("view", still), "actual size")
        # A larger window: 0 fits the picture to it, enlarged.
        self.xdotool("windowsize", "--sync", wid, "400", "200")
        self.wait_title(wid, "zoom 100%")
        self.assert_shows(wid, framed(self.written("view", still), 160, 120, 400, 200), "resized, not enlarged")
        self.press(wid, "0", "zoom 166%")
        self.assert_shows(wid, framed(self.written("view", still, "--zoom", "266x200"), 266, 200, 400, 200), "fit")
        self.quit_with(viewer, wid, "q")

    def test_a_picture_larger_than_the_screen_opens_fitted_and_fits_again_when_resized(self):
        wide = self.path("wide.gif")
        viewer = self.start("view", wide, "--show", "--background", "0,80,160")
        wid = self.window()
        self.wait_title(wid, "zoom 80%")
        self.assertEqual(self.size(wid), (800, 400))
        self.assert_shows(wid, self.written("view", wide, "--zoom", "800x400"), "opened fitted")
        self.xdotool("windowsize", "--sync", wid, "500", "300")
        self.wait_title(wid, "zoom 50%")
        self.assert_shows(wid, framed(self.written("view", wide, "--zoom", "500x250"), 500, 250, 500, 300, (0, 80, 160)),
                          "fitted again")
        self.quit_with(viewer, wid, "q")

    def test_a_tiny_first_picture_opens_a_window_a_fifth_of_the_desktop(self):
        # At the tiny picture's own size the window would squeeze every
        # later picture into a few pixels.
        tiny = self.path("tiny.gif")
        write_gif(tiny, 21, 14, [lambda x, y: (x + 3 * y) % 255 + 1])
        still = self.picture("b-still.gif")
        viewer = self.start("view", tiny, still, "--show")
        wid = self.window()
        self.wait_title(wid, "tiny.gif, 1/2", "zoom 100%")
        self.assertEqual(self.size(wid), (SCREEN[0] // 5, SCREEN[1] // 5))
        self.assert_shows(wid, opened(self.written("view", tiny), 21, 14), "tiny, at its own size")
        self.press(wid, "Right", "b-still.gif, 2/2", "zoom 100%")
        self.assert_shows(wid, self.written("view", still), "the next picture, whole")
        self.quit_with(viewer, wid, "q")

    def test_adjustments_through_the_row_operations(self):
        still = self.picture("b-still.gif")
        viewer = self.start("view", still, "--show")
        wid = self.window()
        self.wait_title(wid, "zoom 100%")
        cases = [("b", "brightness 90", ["--brightness", "90"]),
                 ("B", "brightness 110", ["--brightness", "90", "--brightness", "110"]),
                 ("c", "contrast 90", ["--brightness", "90", "--brightness", "110", "--contrast", "90"]),
                 ("r", None, []),
                 ("C", "contrast 110", ["--contrast", "110"]),
                 ("g", "grey", ["--contrast", "110", "--grey"]),
                 ("m", "mosaic", ["--contrast", "110", "--grey", "--mosaic"])]
        for key, words, options in cases:
            with self.subTest(key=key):
                if words:
                    self.press(wid, key, words)
                else:
                    self.press(wid, key)
                    deadline = time.monotonic() + WAIT
                    while ("brightness" in self.title(wid) or "contrast" in self.title(wid)) and \
                            time.monotonic() < deadline:
                        time.sleep(0.05)
                expected = self.written("adjust", still, *options) if options else self.written("view", still)
                self.assert_shows(wid, expected, key)
        self.quit_with(viewer, wid, "q")

    def test_frames_step_and_play_at_their_delays(self):
        frames = self.picture("c-frames.gif")
        expected = [opened(self.written("view", frames, "--frame", str(k)), 90, 60) for k in range(3)]
        viewer = self.start("view", frames, "--show")
        wid = self.window()
        # It plays at once: every frame shows, one after another.
        seen = set()
        deadline = time.monotonic() + WAIT
        while len(seen) < 3 and time.monotonic() < deadline:
            now = self.shot(wid)
            if now in expected:
                seen.add(expected.index(now))
        self.assertEqual(seen, {0, 1, 2})
        self.press(wid, "p", "frame")
        self.wait_title(wid, "frame")
        deadline = time.monotonic() + WAIT
        while "playing" in self.title(wid) and time.monotonic() < deadline:
            time.sleep(0.05)
        paused = self.title(wid)
        k = int(paused.split("frame ")[1].split("/")[0]) - 1
        self.assert_shows(wid, expected[k], "paused")
        self.press(wid, "n", "frame %d/3" % ((k + 1) % 3 + 1))
        self.assert_shows(wid, expected[(k + 1) % 3], "next frame")
        self.press(wid, "N", "frame %d/3" % (k + 1))
        self.assert_shows(wid, expected[k], "previous frame")
        self.quit_with(viewer, wid, "q")

    def test_a_loop_count_ends_the_playback_on_the_last_frame(self):
        # The file's count says how often to play it again; without one it plays once.
        # Two frames: each play after the first shows frame 1 once and frame 2 once more.
        for loops, plays in ((None, 1), (1, 2), (2, 3)):
            with self.subTest(loops=loops):
                name = self.path("loops-%s.gif" % loops)
                write_gif(name, 40, 30, [lambda x, y: 30, lambda x, y: 90], delay=3, loops=loops)
                times = self.path("times-%s.txt" % loops)
                viewer = self.start("view", name, "--show", env=dict(self.env, OSTREL_VIEWER_TIMES=times))
                wid = self.window(os.path.basename(name))
                deadline = time.monotonic() + WAIT
                while "playing" in self.title(wid) or "frame 2/2" not in self.title(wid):
                    self.assertLess(time.monotonic(), deadline, "the playback never ended: " + self.title(wid))
                    time.sleep(0.02)
                self.assert_shows(wid, opened(self.written("view", name, "--frame", "1"), 40, 30), "the last frame")
                self.quit_with(viewer, wid, "q")
                with open(times) as f:
                    shown = [line.split()[1] for line in f if line.startswith("frame ")]
                self.assertEqual(shown, ["1"] + ["0", "1"] * (plays - 1))

    def test_information_and_saving(self):
        still = self.picture("b-still.gif")
        work = tempfile.mkdtemp(dir=self.tmp.name)
        viewer = self.start("view", still, "--show", cwd=work)
        wid = self.window()
        self.wait_title(wid, "zoom 100%")
        plain = self.written("view", still)
        self.press(wid, "i", ", info")
        # What s saves is what the window comes to show, the information on it
        # (a shot alone may catch the text half drawn).
        self.press(wid, "s")
        self.assertEqual(self.line_of(viewer), "saved b-still.png")
        with_info = rgb_of_png(os.path.join(work, "b-still.png"))
        self.assert_shows(wid, with_info, "info on, as saved")
        self.assertNotEqual(with_info, plain)
        # The text lies at the top left, at most as many lines of 18 pixels
        # as fit below a margin of 4: the rows below them show the picture.
        self.assertEqual(with_info[3 * 160 * (4 + 6 * 18):], plain[3 * 160 * (4 + 6 * 18):])
        self.press(wid, "i")
        self.assert_shows(wid, plain, "info off")
        # A second save takes a new name.
        self.press(wid, "s")
        self.assertEqual(self.line_of(viewer), "saved b-still-2.png")
        self.assertEqual(rgb_of_png(os.path.join(work, "b-still-2.png")), plain)
        self.quit_with(viewer, wid, "q")

    def test_information_fits_a_narrow_window(self):
        # 128 pixels wide: the lines are broken to fit, none runs on past
        # the window's right edge, and what is too tall gives up the path's start.
        still = self.picture("b-still.gif")
        work = tempfile.mkdtemp(dir=self.tmp.name)
        viewer = self.start("view", still, "--show", cwd=work)
        wid = self.window()
        self.wait_title(wid, "zoom 100%")
        self.xdotool("windowsize", "--sync", wid, "128", "128")
        self.wait_title(wid, "zoom 80%")
        self.assertEqual(self.size(wid), (128, 128))
        plain = framed(self.written("view", still, "--zoom", "128x96"), 128, 96, 128, 128)
        self.assert_shows(wid, plain, "fitted to the narrow window")
        self.press(wid, "i", ", info")
        # The window as saved, once it shows that (a shot alone may catch the text half drawn).
        self.press(wid, "s")
        self.assertEqual(self.line_of(viewer), "saved b-still.png")
        with_info = rgb_of_png(os.path.join(work, "b-still.png"))
        self.assert_shows(wid, with_info, "info on, as saved")
        rows = [y for y in range(128) if with_info[3 * 128 * y:3 * 128 * (y + 1)] != plain[3 * 128 * y:3 * 128 * (y + 1)]]
        self.assertTrue(rows, "no information shown")
        # The text keeps the margin of 4 pixels at the right.
        for y in range(128):
            self.assertEqual(with_info[3 * (128 * y + 124):3 * 128 * (y + 1)], plain[3 * (128 * y + 124):3 * 128 * (y + 1)],
                             "the text runs on past the window's right edge in row %d" % y)
        # More lines than the four of a wide window: 4 pixels, then 18 a line.
        self.assertGreater(max(rows), 4 + 4 * 18, "the lines were not broken")
        self.quit_with(viewer, wid, "q")

    def test_escape_stops_a_decode_and_then_quits(self):
        # Back from the first frame to the last decodes all 400 frames: long
        # enough for an Escape pressed meanwhile to land in the decode.
        name = self.path("long.gif")
        write_gif(name, 800, 600, [lambda x, y: (x // 5 + y // 3) % 255 + 1] * 400, delay=30000, loops=0)
        times = self.path("times-escape.txt")
        viewer = self.start("view", name, "--show", env=dict(self.env, OSTREL_VIEWER_TIMES=times))
        wid = self.window("long.gif")
        self.wait_title(wid, "frame 1/400 playing")
        # Escape once the viewer is at the decode: its processor time grows
        # (waiting for keys it takes none), however busy the machine.
        began = self.processor_seconds(viewer)
        self.xdotool("key", "N")
        deadline = time.monotonic() + WAIT
        while self.processor_seconds(viewer) < began + 0.2:
            self.assertLess(time.monotonic(), deadline, "the decode never began")
            time.sleep(0.01)
        self.xdotool("key", "Escape")
        # The decode stops, and that press does not quit.
        self.wait_title(wid, "frame 400/400", "decode stopped by Escape")
        time.sleep(1)
        self.assertIsNone(viewer.poll(), "the Escape that stopped the decode also quit")
        with open(times) as f:
            took = [float(line.split()[3]) for line in f if line.startswith("key 78 ")]
        self.assertEqual(len(took), 1)
        # Said, not asserted: how long the stopped key took.
        print("N, stopped by Escape, took %.0f ms" % took[0], file=sys.stderr)
        self.quit_with(viewer, wid, "Escape")

    @staticmethod
    def processor_seconds(process):
        with open("/proc/%d/stat" % process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def test_keys_during_decodes_ahead_are_neither_lost_nor_reordered(self):
        # Pictures large enough that keys pressed quickly land while the
        # viewer decodes ahead: each key is taken in turn, once, and the
        # window ends on the picture the keys lead to, decoded whole.
        names = [self.path("ahead-%d.gif" % k) for k in range(3)]
        for k, name in enumerate(names):
            if not os.path.exists(name):
                write_gif(name, 1600, 1200, [lambda x, y, k=k: (x // (3 + k) + y // 2) % 255 + 1])
        # Zooms and a display mode that want no picture decoded ahead, between moves that do.
        keys = [("Right", 39, "."), ("plus", None, "+"), ("minus", None, "-"), ("Right", 39, "."), ("d", None, "d"),
                ("Left", 37, "."), ("Right", 39, ".")]
        expected = self.written("view", names[2], "--depth", "16", "--zoom", "800x600")  # fitted to the screen
        for delay in (5, 40):
            with self.subTest(delay=delay):
                times = self.path("times-ahead-%d.txt" % delay)
                viewer = self.start("view", *names, "--show", env=dict(self.env, OSTREL_VIEWER_TIMES=times))
                wid = self.window("ahead-0.gif")
                self.wait_title(wid, "ahead-0.gif, 1/3")
                self.xdotool("key", "--delay", str(delay), *[key for key, _, _ in keys])
                self.wait_title(wid, "ahead-2.gif, 3/3", "depth 16,", "zoom 50%")
                self.assert_shows(wid, expected, "after the keys")
                self.quit_with(viewer, wid, "q")
                with open(times) as f:
                    lines = [line.split() for line in f]
                # Shift, which xdotool holds for "+", is a key that does nothing.
                taken = [(int(w[1]), w[2]) for w in lines if w[0] == "key" and w[1] != "16"]
                self.assertEqual(len(taken), len(keys), taken)
                for (key, vk, character), (got_vk, got_character) in zip(keys, taken):
                    self.assertEqual(got_character, character, (key, taken))
                    if vk is not None:
                        self.assertEqual(got_vk, vk, (key, taken))
                # Said, not asserted: where the keys landed depends on the machine.
                print("keys %d ms apart: %d decodes ahead stopped by a key, %d whole"
                      % (delay, sum(1 for w in lines if w[0] == "ahead" and w[-1] == "stopped"),
                         sum(1 for w in lines if w[0] == "ahead" and w[-1] == "ms")), file=sys.stderr)

    def test_a_file_that_cannot_be_decoded_stays_in_the_list(self):
        # Read, but wider than a line the library decodes: it says why in its
        # window whenever it is shown, however often it is passed.
        wide = self.path("wide-line.gif")
        write_gif(wide, 9000, 1, [lambda x, y: x % 250 + 1])
        still = self.picture("b-still.gif")
        viewer = self.start("view", still, wide, "--show")
        wid = self.window()
        self.wait_title(wid, "b-still.gif, 1/2")
        time.sleep(0.5)  # time to decode ahead
        for key, words in (("Right", "wide-line.gif, 2/2"), ("Right", "b-still.gif, 1/2"),
                           ("Left", "wide-line.gif, 2/2")):
            with self.subTest(key=key, words=words):
                self.press(wid, key, words)
        blank = framed(b"", 0, 0, 160, 120)
        deadline = time.monotonic() + WAIT
        while self.shot(wid) == blank:
            self.assertLess(time.monotonic(), deadline, "the problem is not said in the window")
            time.sleep(0.05)
        self.quit_with(viewer, wid, "q")

    def test_a_damaged_file_shows_what_decoded_and_says_what_is_wrong(self):
        with open(self.picture("b-still.gif"), "rb") as f:
            whole = f.read()
        cut = self.path("cut.gif")
        with open(cut, "wb") as f:
            f.write(whole[:len(whole) // 2])
        written = self.path("cut-window.png")
        said = subprocess.run([OSTREL, "view", cut, "--window", written], env=self.env, capture_output=True,
                              text=True, timeout=WAIT)
        self.assertEqual(said.returncode, 1)
        problem = said.stderr.strip().splitlines()[-1].split(": ", 2)[2]
        self.assertIn("lines shown", problem)
        still = self.picture("b-still.gif")
        viewer = self.start("view", cut, still, "--show")
        wid = self.window()
        title = self.wait_title(wid, "cut.gif, 1/2", "damaged: ")
        self.assertIn("damaged: " + problem, title)
        self.assert_shows(wid, rgb_of_png(written), "what decoded")
        # Said in the title whenever the file is shown, and on standard error.
        self.assertNotIn("damaged", self.press(wid, "Right", "b-still.gif, 2/2"))
        self.press(wid, "Left", "cut.gif, 1/2", "damaged: " + problem)
        self.xdotool("key", "q")
        self.assertEqual(viewer.wait(WAIT), 0)
        self.assertIn(problem, viewer.stderr.read())

    @unittest.skipUnless(Image is not None and features.check("webp_anim"), "Pillow writes no WebP animations here")
    def test_a_webp_animation_plays_its_frames_as_often_as_its_loop_count_says(self):
        # WebP's count says how often to play it: twice shows frame 1, 0 and 1 after the first.
        name = self.path("two.webp")
        frames = [Image.new("RGBA", (40, 30), c) for c in ((200, 30, 30, 255), (30, 60, 200, 128))]
        frames[0].save(name, save_all=True, append_images=frames[1:], duration=30, loop=2, lossless=True)
        times = self.path("times-webp.txt")
        viewer = self.start("view", name, "--show", env=dict(self.env, OSTREL_VIEWER_TIMES=times))
        wid = self.window("two.webp")
        deadline = time.monotonic() + WAIT
        while "playing" in self.title(wid) or "frame 2/2" not in self.title(wid):
            self.assertLess(time.monotonic(), deadline, "the playback never ended: " + self.title(wid))
            time.sleep(0.02)
        self.assert_shows(wid, opened(self.written("view", name, "--frame", "1"), 40, 30), "the last frame")
        self.press(wid, "N", "frame 1/2")
        self.assert_shows(wid, opened(self.written("view", name, "--frame", "0"), 40, 30), "the first frame")
        self.quit_with(viewer, wid, "q")
        with open(times) as f:
            shown = [line.split()[1] for line in f if line.startswith("frame ")]
        self.assertEqual(shown, ["1", "0", "1"])

    @unittest.skipUnless(Image is not None, "Pillow (python3-pil) is not installed for this Python")
    def test_a_tiff_files_pages_are_stepped_through_not_played(self):
        name = self.path("pages.tif")
        pages = [Image.new("RGB", (40, 30), c) for c in ((200, 30, 30), (30, 160, 60), (20, 20, 220))]
        pages[0].save(name, save_all=True, append_images=pages[1:], compression="tiff_lzw")
        viewer = self.start("view", name, "--show")
        wid = self.window("pages.tif")
        self.assertNotIn("playing", self.wait_title(wid, "frame 1/3"))
        for key, k in (("n", 1), ("n", 2), ("n", 0), ("N", 2)):
            self.press(wid, key, "frame %d/3" % (k + 1))
            self.assert_shows(wid, opened(self.written("view", name, "--frame", str(k)), 40, 30), "page %d" % k)
        self.assertNotIn("playing", self.press(wid, "p", "frame 3/3"))
        self.quit_with(viewer, wid, "q")

    def test_files_that_cannot_be_opened_are_skipped_and_named_in_the_title(self):
        notes = self.path("notes.txt")
        with open(notes, "w") as f:
            f.write("not a picture\n")
        still = self.picture("b-still.gif")
        viewer = self.start("view", still, notes, self.path("missing.gif"), "--show")
        wid = self.window()
        self.wait_title(wid, "b-still.gif, 1/3")
        title = self.press(wid, "Right", "b-still.gif, 1/1", "skipped")
        self.assertIn("skipped notes.txt: not a GIF", title)
        self.assertIn("skipped missing.gif: No such file", title)
        self.assert_shows(wid, self.written("view", still), "the file left")
        self.xdotool("key", "q")
        self.assertEqual(viewer.wait(WAIT), 0)
        said = viewer.stderr.read()
        self.assertIn("notes.txt: not a GIF", said)
        self.assertIn("missing.gif: No such file", said)

    def test_quit_escape_and_closing_end_with_status_0(self):
        for how in ("q", "Escape", "close"):
            with self.subTest(how=how):
                viewer = self.start("view", self.picture("b-still.gif"), "--show")
                wid = self.window()
                self.wait_title(wid, "zoom 100%")
                began = time.monotonic()
                if how == "close":
                    self.xdotool("windowclose", wid)
                else:
                    self.xdotool("key", how)
                self.assertEqual(viewer.wait(WAIT), 0, viewer.stderr.read())
                took = time.monotonic() - began
                print("%s ended the viewer in %.3f s" % (how, took), file=sys.stderr)
                self.assertLess(took, QUIT_WITHIN, how)

    def test_ostrel_alone_views_the_current_folder(self):
        viewer = self.start(cwd=self.pictures)
        wid = self.window()
        self.wait_title(wid, "a-small.gif, 1/3")
        self.assert_shows(wid, opened(self.written("view", self.picture("a-small.gif")), 100, 80), "current folder")
        self.quit_with(viewer, wid, "q")

    def test_ostrel_alone_without_a_desktop_prints_its_usage(self):
        env = dict(self.env)
        env.pop("DISPLAY")
        r = subprocess.run([OSTREL], env=env, cwd=self.pictures, capture_output=True, text=True, timeout=WAIT)
        self.assertEqual(r.returncode, 2)
        self.assertIn("usage: ostrel", r.stderr)

    @unittest.skipUnless(os.path.exists(OSL), "the launcher osl is not built")
    def test_launcher_ends_in_the_viewer_on_the_current_folder(self):
        env = dict(self.env, WIN16_SCREEN="1")
        # Into a file: the viewer that osl starts holds what osl leaves open.
        said = open(self.path("osl.err"), "w+")
        self.addCleanup(said.close)
        launcher = subprocess.Popen([OSL], env=env, cwd=self.pictures, stdout=subprocess.DEVNULL, stderr=said)
        self.addCleanup(launcher.kill)
        self.addCleanup(self.close_windows)
        wid = self.window("ostrel \u2014")
        self.wait_title(wid, "a-small.gif, 1/3")
        self.assert_shows(wid, opened(self.written("view", self.picture("a-small.gif")), 100, 80),
                          "viewer started by osl")
        status = launcher.wait(WAIT)
        said.seek(0)
        self.assertEqual(status, 0, said.read())
        self.xdotool("key", "q")
        deadline = time.monotonic() + WAIT
        while subprocess.run(["xdotool", "search", "--name", "ostrel \u2014"], env=self.env,
                             capture_output=True).returncode == 0:
            self.assertLess(time.monotonic(), deadline, "the viewer did not end")
            time.sleep(0.05)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
