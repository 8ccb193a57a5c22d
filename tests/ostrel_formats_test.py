"""Every format ostrel reads, made by Pillow here, through every command that
takes a picture, against Pillow's decode of the same file; outputs named
"-", output names whose extension does not match, and info of several files.

Arguments: the paths of librastel.so and libzt_setup.so; the program is
bin/ostrel beside the library's folder.
"""
import io
import os
import subprocess
import sys
import tempfile
import unittest

from support.python_setup import Image, needs_pillow, program

try:
    from PIL import features
except ImportError:
    features = None

OSTREL = program("ostrel")


def run(*args):
    p = subprocess.run([OSTREL, *args], capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode()


W, H = 13, 9


def sample():
    """Colours that differ in every pixel (many more than 256)."""
    im = Image.new("RGB", (W, H))
    im.putdata([(x * 19 % 256, y * 28 % 256, (x * 7 + y * 11) % 256) for y in range(H) for x in range(W)])
    return im


def palette_sample():
    im = Image.new("P", (W, H))
    im.putpalette([v for i in range(256) for v in (i, 255 - i, (i * 3) % 256)])
    im.putdata([(x * 5 + y * 17) % 64 for y in range(H) for x in range(W)])
    return im


def targa_with_id(path):
    """A Targa file whose image ID makes its first byte 0x0A, as a PCX file's is."""
    buf = io.BytesIO()
    sample().save(buf, "TGA")
    data = buf.getvalue()
    with open(path, "wb") as f:
        f.write(bytes([10]) + data[1:18] + b"0123456789" + data[18:])


# Pillow's RGB of a 16-bit grey picture clips every level above 255, where
# a viewer takes the high byte: such a picture is checked against the 8-bit
# grey picture it was made from.
REFERENCES = {"sixteen-bit.png": lambda p: sample().convert("L").save(p)}

# name: (maker, has a colour table: grey files have a ramp of greys)
FORMATS = {
    "palette.gif": (lambda p: palette_sample().save(p, optimize=False), True),
    "palette.pcx": (lambda p: palette_sample().save(p), True),
    "colour.pcx": (lambda p: sample().save(p), False),
    "colour.tga": (lambda p: sample().save(p), False),
    "rle.tga": (lambda p: sample().save(p, compression="tga_rle"), False),
    "top-down.tga": (lambda p: sample().save(p, orientation=1), False),
    "id-0x0A.tga": (targa_with_id, False),
    "palette.tga": (lambda p: palette_sample().save(p), True),
    "grey.tga": (lambda p: sample().convert("L").save(p), True),
    "colour.bmp": (lambda p: sample().save(p), False),
    "palette.bmp": (lambda p: palette_sample().save(p), True),
    "one-bit.bmp": (lambda p: sample().convert("1").save(p), True),
    "colour.png": (lambda p: sample().save(p), False),
    "palette.png": (lambda p: palette_sample().save(p), True),
    "grey.png": (lambda p: sample().convert("L").save(p), True),
    "interlaced.png": (lambda p: sample().save(p, interlace=1), False),
    "sixteen-bit.png": (lambda p: sample().convert("L").convert("I").point(lambda v: v * 257).save(p), False),
    "grey.jpg": (lambda p: sample().convert("L").save(p, quality=95), True),
    "colour.jpg": (lambda p: sample().save(p, quality=95), False),
    "progressive.jpg": (lambda p: sample().save(p, quality=95, progressive=True), False),
    "lossless.webp": (lambda p: sample().save(p, lossless=True), False),
    "lzw.tif": (lambda p: sample().save(p, compression="tiff_lzw"), False),
    "palette.tif": (lambda p: palette_sample().save(p), False),
}
if features is None or not features.check("webp"):
    del FORMATS["lossless.webp"]  # this Pillow writes no WebP


def pixels(path):
    # Pillow tells formats by their first bytes too, and takes a Targa file
    # that starts with 0x0A for PCX: the references are opened as named.
    formats = ["TGA"] if path.endswith(".tga") else None
    with Image.open(path, formats=formats) as im:
        return list(im.convert("RGB").getdata())


def nearest_doubled(rows_of, w, h):
    """Each pixel of a w x h picture (a flat list, top row first) twice in
    both directions."""
    out = []
    for y in range(2 * h):
        for x in range(2 * w):
            out.append(rows_of[(y // 2) * w + x // 2])
    return out


@needs_pillow
class EveryFormatThroughEveryCommand(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.files, self.reference = {}, {}
        for name, (make, _) in FORMATS.items():
            # ostrel gets a name without the extension: the format is told by
            # the bytes.
            made = os.path.join(self.dir.name, name)
            make(made)
            self.files[name] = os.path.join(self.dir.name, name.replace(".", "-"))
            os.link(made, self.files[name])
            self.reference[name] = made
            if name in REFERENCES:
                self.reference[name] = os.path.join(self.dir.name, "reference-" + name)
                REFERENCES[name](self.reference[name])

    def out(self, name):
        return os.path.join(self.dir.name, name)

    def test_view_shows_what_pillow_decodes_at_depths_24_and_16(self):
        for name, path in self.files.items():
            with self.subTest(format=name):
                expected = pixels(self.reference[name])
                rc, out, err = run("view", path, "--window", self.out("w.png"), "--memory", self.out("m.bmp"))
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(pixels(self.out("w.png")), expected)
                # A 24-bit PCX file's memory image holds the nearest of 216
                # colours; what is held at full colour is exact.
                if name != "colour.pcx":
                    self.assertEqual(pixels(self.out("m.bmp")), expected)
                rc, out, err = run("view", path, "--depth", "16", "--window", self.out("w16.png"))
                self.assertEqual((rc, err), (0, ""))
                for got, want in zip(pixels(self.out("w16.png")), expected):
                    for g, e in zip(got, want):
                        self.assertLessEqual(abs(g - e), 8)
                for depth in ("8", "4"):
                    rc, out, err = run("view", path, "--depth", depth, "--window", self.out("w8.png"))
                    self.assertEqual((rc, err), (0, ""))
                    with Image.open(self.out("w8.png")) as im:
                        self.assertEqual(im.size, (W, H))

    def test_picture_is_what_pillow_decodes_at_full_colour(self):
        for name, path in self.files.items():
            with self.subTest(format=name):
                expected = [(*rgb, 255) for rgb in pixels(self.reference[name])]
                rc, out, err = run("view", path, "--depth", "4", "--picture", self.out("p.png"))
                self.assertEqual((rc, err), (0, ""))
                with Image.open(self.out("p.png")) as im:
                    self.assertEqual(list(im.convert("RGBA").getdata()), expected)

    def test_picture_keeps_a_targa_files_alpha(self):
        im = sample().convert("RGBA")
        im.putalpha(Image.linear_gradient("L").resize((W, H)))
        made = self.out("alpha.tga")
        im.save(made)
        rc, out, err = run("view", made, "--picture", self.out("a.png"))
        self.assertEqual((rc, err), (0, ""))
        with Image.open(self.out("a.png")) as got, Image.open(made) as want:
            self.assertEqual(list(got.convert("RGBA").getdata()), list(want.convert("RGBA").getdata()))

    def test_transparent_pixels_are_blended_over_the_backdrop(self):
        im = sample().convert("RGBA")
        im.putalpha(Image.linear_gradient("L").resize((W, H)))
        makers = {"alpha.png": lambda p: im.save(p), "alpha.tif": lambda p: im.save(p, compression="tiff_lzw")}
        if features is not None and features.check("webp"):
            makers["alpha.webp"] = lambda p: im.save(p, lossless=True)
        for name, make in makers.items():
            for background, under in ((None, None), ("255,255,255", (255, 255, 255)), ("#102030", (16, 32, 48))):
                with self.subTest(format=name, background=background):
                    made = self.out(name)
                    make(made)
                    options = ["--background", background] if background else []
                    rc, out, err = run("view", made, "--window", self.out("w.png"), *options)
                    self.assertEqual((rc, err), (0, ""))
                    expected = []
                    for i, (r, g, b, a) in enumerate(im.getdata()):
                        x, y = i % W, i // W
                        grey = 0x66 if (x // 8 + y // 8) & 1 else 0x99
                        back = under or (grey, grey, grey)
                        expected.append(tuple((c * a + u * (255 - a) + 127) // 255 for c, u in zip((r, g, b), back)))
                    self.assertEqual(pixels(self.out("w.png")), expected)

    def test_zoom_of_the_largest_picture_onto_the_largest_map(self):
        side = 8192
        made = self.out("largest.tga")
        Image.merge("RGB", [Image.linear_gradient("L").resize((side, side)),
                            Image.linear_gradient("L").rotate(90).resize((side, side)),
                            Image.radial_gradient("L").resize((side, side))]).save(made)
        rc, out, err = run("view", made, "--zoom", "8320x4096", "--window", self.out("largest.png"))
        self.assertEqual((rc, err), (0, ""))
        with Image.open(made) as src, Image.open(self.out("largest.png")) as got:
            self.assertEqual(got.size, (8320, 4096))
            src, got = src.convert("RGB"), got.convert("RGB")
            for x in (0, 1, 63, 64, 65, 4160, 8318, 8319):
                for y in (0, 1, 2047, 4095):
                    self.assertEqual(got.getpixel((x, y)), src.getpixel((x * side // 8320, y * side // 4096)),
                                     (x, y))

    def test_zoom_and_resize_double_every_pixel(self):
        for name, path in self.files.items():
            with self.subTest(format=name):
                expected = nearest_doubled(pixels(self.reference[name]), W, H)
                rc, out, err = run("view", path, "--zoom", f"{2 * W}x{2 * H}", "--window", self.out("z.png"))
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(pixels(self.out("z.png")), expected)
                rc, out, err = run("resize", path, "--width", str(2 * W), "--height", str(2 * H),
                                   "--window", self.out("r.png"), "--memory", self.out("r.bmp"))
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(pixels(self.out("r.png")), expected)
                if name != "colour.pcx":
                    self.assertEqual(pixels(self.out("r.bmp")), expected)

    def test_adjust_changes_what_pillow_decodes(self):
        for name, path in self.files.items():
            with self.subTest(format=name):
                expected = [(b // 10 + 6 * g // 10 + 3 * r // 10,) * 3 for (r, g, b) in pixels(self.reference[name])]
                rc, out, err = run("adjust", path, "--grey", "--window", self.out("g.png"), "--bmp", self.out("g.bmp"))
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(pixels(self.out("g.png")), expected)
                self.assertEqual(pixels(self.out("g.bmp")), expected)

    def test_fade_needs_a_colour_table(self):
        for name, path in self.files.items():
            with self.subTest(format=name):
                rc, out, err = run("fade", path, "--factor", "32")
                if FORMATS[name][1]:
                    self.assertEqual((rc, err), (0, ""))
                    with Image.open(self.reference[name]) as im:
                        if im.mode == "P":
                            pal = im.getpalette()
                        elif im.mode == "L":
                            pal = [v for i in range(256) for v in (i, i, i)]
                        else:
                            pal = [0, 0, 0, 255, 255, 255]
                    # Entries the table does not give are black; 0 is shown as 1.
                    entry = (pal[30:33] + [0, 0, 0])[:3]
                    self.assertIn("entry 10: red {}, green {}, blue {}".format(*(v or 1 for v in entry)),
                                  out.decode())
                else:
                    self.assertEqual(rc, 1)
                    self.assertEqual(err, f"ostrel: {path}: fade needs a colour table, and this picture has none\n")
                    self.assertEqual(out, b"")

    def test_fade_takes_the_colours_of_the_frame_asked_for(self):
        def table(seed):
            return bytes((i * seed + c * 50) % 256 for i in range(256) for c in range(3))

        def one_pixel_frame(local):
            # Clear, index 0, end, at 9 bits a code: 256 | 0 << 9 | 257 << 18.
            codes = (256 | (0 << 9) | (257 << 18)).to_bytes(4, "little")
            return (b"\x2c" + (0).to_bytes(4, "little") + (1).to_bytes(2, "little") * 2 +
                    (b"\x87" + local if local else b"\x00") + b"\x08" + bytes([len(codes)]) + codes + b"\x00")

        path = self.out("tables.gif")
        with open(path, "wb") as f:
            f.write(b"GIF89a" + (1).to_bytes(2, "little") * 2 + b"\xf7\x00\x00" + table(3) +
                    one_pixel_frame(None) + one_pixel_frame(table(7)) + b"\x3b")
        for frame, seed in (("0", 3), ("1", 7)):
            with self.subTest(frame=frame):
                rc, out, err = run("fade", path, "--factor", "32", "--frame", frame)
                self.assertEqual((rc, err), (0, ""))
                entry = table(seed)[30:33]
                self.assertIn("entry 10: red {}, green {}, blue {},".format(*(v or 1 for v in entry)), out.decode())
        rc, out, err = run("fade", path, "--factor", "32", "--frame", "2")
        self.assertEqual((rc, out, err), (1, b"", f"ostrel: {path}: frame 2 requested, but the file has 2 frames\n"))

    def test_info_reads_every_format_and_several_files(self):
        names = list(self.files)
        rc, out, err = run("info", *[self.files[n] for n in names])
        self.assertEqual((rc, err), (0, ""))
        blocks = out.decode().split("\n\n")
        self.assertEqual(len(blocks), len(names))
        for name, block in zip(names, blocks):
            self.assertTrue(block.startswith(f"file: {self.files[name]}\n"), block)
        targa = blocks[names.index("id-0x0A.tga")]
        self.assertIn("format: Targa 24-bit", targa)
        # A file that cannot be read is said on stderr; the others are still described.
        missing = self.out("missing")
        rc, out, err = run("info", self.files["colour.tga"], missing, self.files["palette.gif"])
        self.assertEqual(rc, 1)
        self.assertEqual(err, f"ostrel: {missing}: No such file or directory\n")
        self.assertEqual(out.decode().count("file: "), 2)
        self.assertEqual(out.decode().count("\n\nfile: "), 1)


@needs_pillow
class OutputsOnStandardOutput(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.gif = os.path.join(self.dir.name, "in.gif")
        palette_sample().save(self.gif, optimize=False)

    def test_each_output_named_dash_goes_to_standard_output_and_the_report_to_standard_error(self):
        cases = [
            (["view", self.gif, "--window", "-"], "PNG", "window: standard output"),
            (["view", self.gif, "--memory", "-"], "BMP", "memory image: standard output"),
            (["resize", self.gif, "--width", "4", "--height", "3", "--window", "-"], "PNG",
             "true-colour copy: standard output"),
            (["resize", self.gif, "--width", "4", "--height", "3", "--memory", "-"], "BMP",
             "memory image: standard output"),
            (["adjust", self.gif, "--grey", "--window", "-"], "PNG", "window: standard output"),
            (["adjust", self.gif, "--bmp", "-"], "BMP", "bitmap: standard output"),
            (["fade", self.gif, "--factor", "16", "--window", "-"], "PNG", "window: standard output"),
        ]
        for args, kind, line in cases:
            with self.subTest(args=args[0] + " " + args[-2]):
                rc, out, err = run(*args)
                self.assertEqual(rc, 0, err)
                with Image.open(io.BytesIO(out)) as im:
                    self.assertEqual(im.format, kind)
                self.assertIn(line + "\n", err)
                self.assertTrue(err.startswith(self.gif + ": "), err)
        # The same bytes as a file gets.
        out_png = os.path.join(self.dir.name, "w.png")
        self.assertEqual(run("view", self.gif, "--window", out_png)[0], 0)
        with open(out_png, "rb") as f:
            self.assertEqual(run("view", self.gif, "--window", "-")[1], f.read())

    def test_a_full_standard_output_fails_and_says_so(self):
        with open("/dev/full", "wb") as full:
            p = subprocess.run([OSTREL, "view", self.gif, "--window", "-"], stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(p.returncode, 1)
        self.assertIn("ostrel: cannot write --window to standard output: No space left on device",
                      p.stderr.decode())

    def test_an_extension_that_is_not_the_format_written_is_a_usage_error(self):
        for args in (["view", self.gif, "--window", "out.jpg"], ["view", self.gif, "--memory", "out.png"],
                     ["adjust", self.gif, "--bmp", "out.tga"], ["resize", self.gif, "--width", "2", "--height",
                                                                "2", "--window", "OUT.BMP"],
                     ["fade", self.gif, "--factor", "1", "--window", "strip.gif"]):
            with self.subTest(args=args):
                rc, out, err = run(*args)
                self.assertEqual(rc, 2)
                self.assertIn(" writes a ", err.splitlines()[0])
                self.assertEqual(out, b"")
                self.assertEqual(os.listdir(self.dir.name), ["in.gif"])
        rc, out, err = run("view", self.gif, "--window", os.path.join(self.dir.name, "OUT.PNG"))
        self.assertEqual((rc, err), (0, ""))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
