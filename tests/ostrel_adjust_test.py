"""ostrel adjust, hsv and fade and the Targa reader, against Pillow and
against the transforms written out here from their definitions.

Arguments: the paths of librastel.so and libzt_setup.so; the program is
bin/ostrel beside the library's folder.
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

from support.python_setup import Image, needs_pillow, program

OSTREL = program("ostrel")


def run(*args):
    p = subprocess.run([OSTREL, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


# --- the transforms, one channel level at a time -------------------------

def brightness(v, p):
    return min(v * p // 100, 255)


def contrast(v, p):
    if p >= 100:
        a = p - 100
        return min(v + (v - 128) * a // 100, 255) if v >= 128 else max(v - (127 - v) * a // 100, 0)
    return v - (v - 128) * p // 100 if v >= 128 else v + (127 - v) * p // 100


def levels(pixels, level, p, mask):
    """pixels: rows of (r, g, b), top row first. Mask bits: 1 blue, 2 green, 4 red."""
    on = ((mask >> 2) & 1, (mask >> 1) & 1, mask & 1)
    return [[tuple(level(c, p) if sel else c for c, sel in zip(px, on)) for px in row] for row in pixels]


def grey(pixels):
    return [[(b // 10 + 6 * g // 10 + 3 * r // 10,) * 3 for (r, g, b) in row] for row in pixels]


def mosaic(pixels):
    """2 x 2 cells of rows paired from the bottom; an odd last column and an
    odd top row are left alone."""
    out = [list(row) for row in pixels]
    h, w = len(pixels), len(pixels[0])
    for bottom in range(h - 1, 0, -2):
        top = bottom - 1
        for x in range(0, w - 1, 2):
            four = [pixels[top][x], pixels[top][x + 1], pixels[bottom][x], pixels[bottom][x + 1]]
            avg = tuple(sum(px[c] for px in four) >> 2 for c in range(3))
            out[top][x] = out[top][x + 1] = out[bottom][x] = out[bottom][x + 1] = avg
    return out


def rows_of(image):
    image = image.convert("RGB")
    w, h = image.size
    data = list(image.getdata())
    return [data[y * w:(y + 1) * w] for y in range(h)]


def sample(w, h):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 37 + y * 11) % 256, (y * 51 + x * 5) % 256, (x * y * 13 + 7) % 256)
                for y in range(h) for x in range(w)])
    return im


# --- Targa files written here ---------------------------------------------

def targa(width, height, depth, data, rle=False, descriptor=0, ident=b"", colour_map=None):
    map_type, map_len, map_bits = (0, 0, 0) if colour_map is None else (1, colour_map[0], colour_map[1])
    head = struct.pack("<BBBHHBHHHHBB", len(ident), map_type, 10 if rle else 2, 0, map_len, map_bits,
                       0, 0, width, height, depth, descriptor)
    cmap = b"\x00" * (map_len * ((map_bits + 7) // 8))
    return head + ident + cmap + data


def run_length(pixels, size):
    """Packets of at most 128 pixels, runs where neighbours repeat, going on
    across rows."""
    out, i, n = bytearray(), 0, len(pixels) // size
    px = [pixels[k * size:(k + 1) * size] for k in range(n)]
    while i < n:
        j = i
        while j + 1 < n and j - i < 127 and px[j + 1] == px[i]:
            j += 1
        if j > i:
            out += bytes([0x80 | (j - i)]) + px[i]
            i = j + 1
            continue
        j = i
        while j + 1 < n and j - i < 127 and px[j + 1] != px[j]:
            j += 1
        out += bytes([j - i]) + b"".join(px[i:j + 1])
        i = j + 1
    return bytes(out)


def word_colour(w, packing):
    """The colour a 16-bit word shows: its fields cut to five bits (the top
    five), each five-bit level as v * 255 / 31."""
    fields = {"555": (10, 5, 5, 5, 0, 5), "565": (11, 5, 5, 6, 0, 5),
              "655": (10, 6, 5, 5, 0, 5), "664": (10, 6, 4, 6, 0, 4)}[packing]
    out = []
    for shift, bits in zip(fields[0::2], fields[1::2]):
        v = (w >> shift) & ((1 << bits) - 1)
        v = v >> (bits - 5) if bits >= 5 else v << 1
        out.append(v * 255 // 31)
    return tuple(out)


@needs_pillow
class Adjust(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def shown(self, name):
        with Image.open(self.path(name)) as im:
            return rows_of(im)

    def test_operations_against_their_definitions(self):
        src = sample(9, 7)  # odd width and height
        src.save(self.path("in.tga"))
        base = rows_of(src)
        cases = [
            (["--brightness", "150"], levels(base, brightness, 150, 7)),
            (["--brightness", "40:2"], levels(base, brightness, 40, 2)),
            (["--brightness", "0:4"], levels(base, brightness, 0, 4)),
            (["--contrast", "170:6"], levels(base, contrast, 170, 6)),
            (["--contrast", "300:0"], base),
            (["--contrast", "30:1"], levels(base, contrast, 30, 7)),
            (["--contrast", "0"], base),
            (["--grey"], grey(base)),
            (["--mosaic"], mosaic(base)),
            (["--mosaic", "--mosaic"], mosaic(base)),
            (["--brightness", "120:1", "--mosaic", "--grey"], grey(mosaic(levels(base, brightness, 120, 1)))),
            (["--grey", "--brightness", "120:1"], levels(grey(base), brightness, 120, 1)),
        ]
        for ops, expected in cases:
            with self.subTest(ops=ops):
                rc, out, err = run("adjust", self.path("in.tga"), *ops,
                                   "--window", self.path("out.png"), "--bmp", self.path("out.bmp"))
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(self.shown("out.png"), expected)
                self.assertEqual(self.shown("out.bmp"), expected)

    def test_gif_input_is_the_first_frame_as_shown(self):
        src = sample(8, 6).quantize(64)
        src.save(self.path("in.gif"))
        rc, out, err = run("adjust", self.path("in.gif"), "--contrast", "140", "--window", self.path("out.png"))
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(self.shown("out.png"), levels(rows_of(src), contrast, 140, 7))

    def test_targa_files_read_as_pillow_reads_them(self):
        src = sample(11, 5)
        variants = {
            "bottom-up.tga": dict(),
            "top-down.tga": dict(orientation=1),
            "rle.tga": dict(compression="tga_rle"),
            "rle-top-down.tga": dict(compression="tga_rle", orientation=1),
        }
        for name, options in variants.items():
            for mode in ("RGB", "RGBA"):
                with self.subTest(name=name, mode=mode):
                    src.convert(mode).save(self.path(name), **options)
                    rc, out, err = run("view", self.path(name), "--window", self.path("v.png"))
                    self.assertEqual((rc, err), (0, ""))
                    with Image.open(self.path(name)) as im:
                        self.assertEqual(self.shown("v.png"), rows_of(im))

    def test_sixteen_bit_words_in_each_packing(self):
        w, h = 7, 3
        words = [(x * 0x1357 + y * 0x0F0F + 0x8000 * (x & 1)) & 0xFFFF for y in range(h) for x in range(w)]
        # Words stored top row first, the second row a run of one word.
        words[w:2 * w] = [0xF81F] * w
        raw = b"".join(struct.pack("<H", v) for v in words)
        files = {"plain.tga": targa(w, h, 16, raw, descriptor=0x20),
                 "rle.tga": targa(w, h, 16, run_length(raw, 2), rle=True, descriptor=0x20)}
        for name, data in files.items():
            with open(self.path(name), "wb") as f:
                f.write(data)
            for packing in ("555", "565", "655", "664"):
                with self.subTest(name=name, packing=packing):
                    args = [] if packing == "555" else ["--packing", packing]
                    rc, out, err = run("view", self.path(name), *args, "--window", self.path("v.png"),
                                       "--memory", self.path("m.bmp"))
                    self.assertEqual((rc, err), (0, ""))
                    expected = [[word_colour(words[y * w + x], packing) for x in range(w)] for y in range(h)]
                    self.assertEqual(self.shown("v.png"), expected)
                    # The bitmap the viewer holds: the words repacked to 5-5-5.
                    self.assertEqual(self.shown("m.bmp"), expected)
                    if packing == "555":
                        with Image.open(self.path(name)) as im:
                            self.assertEqual(self.shown("v.png"), rows_of(im))

    def test_right_to_left_rows_and_what_comes_before_the_pixels(self):
        w, h = 4, 2
        px = bytes(range(3 * w * h))
        data = targa(w, h, 24, px, descriptor=0x10, ident=b"made here", colour_map=(3, 24))
        with open(self.path("rtl.tga"), "wb") as f:
            f.write(data)
        rc, out, err = run("view", self.path("rtl.tga"), "--window", self.path("v.png"))
        self.assertEqual((rc, err), (0, ""))
        # File rows are bottom-up, right to left; pixels blue, green, red.
        stored = [[tuple(px[3 * (r * w + x) + c] for c in (2, 1, 0)) for x in range(w)] for r in range(h)]
        self.assertEqual(self.shown("v.png"), [list(reversed(row)) for row in reversed(stored)])

    def test_bad_targa_files(self):
        good = targa(4, 4, 24, bytes(48))
        cases = [
            ("short header", good[:10], "shorter than its 18-byte header", False),
            ("colour-mapped without a map", targa(4, 4, 8, bytes(16))[:2] + b"\x01" + good[3:], "without a colour map",
             False),
            ("8 bits", good[:16] + b"\x08" + good[17:], "8 bits", False),
            ("no pixels", targa(0, 4, 24, b""), "nothing to show", False),
            ("too large", targa(32767, 32767, 24, b""), "too large", False),
            ("truncated", good[:-5], "truncated", True),
            ("truncated run-length", targa(4, 4, 24, b"\x85\x01\x02\x03\x02\x01"[:5], rle=True), "truncated", True),
            ("run past the end", targa(2, 2, 24, b"\x84\x01\x02\x03", rle=True), "past the last pixel", True),
        ]
        for name, data, message, written in cases:
            with self.subTest(name=name):
                with open(self.path("bad.tga"), "wb") as f:
                    f.write(data)
                if os.path.exists(self.path("v.png")):
                    os.unlink(self.path("v.png"))
                for command in ("view", "adjust"):
                    rc, out, err = run(command, self.path("bad.tga"), "--window", self.path("v.png"))
                    self.assertEqual(rc, 1)
                    self.assertIn(message, err)
                    self.assertTrue(err.startswith("ostrel: " + self.path("bad.tga") + ": "))
                    self.assertEqual(os.path.exists(self.path("v.png")), written)

    def test_packing_only_for_sixteen_bit_targa_files(self):
        sample(3, 3).save(self.path("in.tga"))
        sample(3, 3).save(self.path("in.gif"))
        for command in ("view", "adjust"):
            for name in ("in.tga", "in.gif"):
                rc, out, err = run(command, self.path(name), "--packing", "565")
                self.assertEqual(rc, 1)
                self.assertIn("--packing is for 16-bit Targa files", err)
        self.assertEqual(run("view", self.path("in.tga"), "--packing", "556")[0], 2)

    def test_rows_wider_than_the_row_buffer_are_refused(self):
        with open(self.path("wide.tga"), "wb") as f:
            f.write(targa(3201, 2, 24, bytes(3 * 3201 * 2)))
        rc, out, err = run("adjust", self.path("wide.tga"), "--mosaic")
        self.assertEqual(rc, 1)
        self.assertIn("at most 3200", err)
        self.assertEqual(run("adjust", self.path("wide.tga"), "--grey")[0], 0)

    def test_usage_errors(self):
        for args in (["adjust"], ["adjust", "x.tga", "--brightness", "-1"], ["adjust", "x.tga", "--contrast", "5:8"],
                     ["adjust", "x.tga", "--brightness", "65536"], ["adjust", "x", "--window", "a", "--bmp", "a"],
                     ["hsv", "1", "2"], ["hsv", "1", "2", "256"], ["hsv", "1", "2", "+3"],
                     ["fade", "x.gif"], ["fade", "x.gif", "--factor", "1.5"], ["fade", "x", "--factor", "1", "--start", "256"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args)[0], 2)


@needs_pillow
class ColourCommands(unittest.TestCase):
    def test_hsv(self):
        rc, out, err = run("hsv", "10", "20", "30")
        self.assertEqual(rc, 0)
        self.assertEqual(out, "colour: red 10, green 20, blue 30\nhue: 2000 (200.0 degrees)\nsaturation: 170\n"
                              "value: 30\nmiddle: 20\nprimary: 4 blue\nsecondary: 6 cyan\nmix: 66%\nsmallest: 10\n")
        self.assertIn("primary: 0 none (grey)", run("hsv", "7", "7", "7")[1])

    def test_fade(self):
        with tempfile.TemporaryDirectory() as d:
            im = Image.new("P", (16, 16))
            im.putdata(range(256))
            im.putpalette([v for i in range(256) for v in (i, 255 - i, 0)])
            im.save(os.path.join(d, "p.gif"), optimize=False)
            gif = os.path.join(d, "p.gif")
            rc, out, err = run("fade", gif, "--factor", "32", "--window", os.path.join(d, "s.png"))
            self.assertEqual((rc, err), (0, ""))
            lines = out.splitlines()
            self.assertEqual(lines[1], "entry 10: red 10, green 245, blue 1, flags 4")
            self.assertEqual(lines[236], "entry 245: red 245, green 10, blue 1, flags 4")
            with Image.open(os.path.join(d, "s.png")) as strip:
                self.assertEqual(strip.size, (944, 32))
                self.assertEqual(strip.convert("RGB").getpixel((4 * 235 + 3, 31)), (245, 10, 1))
            out = run("fade", gif, "--factor", "0", "--start", "0")[1]
            self.assertEqual(out.splitlines()[1:3], ["entry 0: red 1, green 1, blue 1, flags 4",
                                                     "entry 1: red 1, green 1, blue 1, flags 4"])
            self.assertEqual(run("fade", gif, "--factor", "64", "--start", "20")[1].splitlines()[1],
                             "entry 20: red 40, green 214, blue 1, flags 4")
            rc, out, err = run("fade", gif, "--factor", "32", "--start", "21")
            self.assertEqual(rc, 0)
            self.assertIn("no records", out)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
