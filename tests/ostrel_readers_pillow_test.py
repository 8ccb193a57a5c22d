"""The viewer's BMP, PNG, JPEG and Targa readers against Pillow's decode of
files that Pillow and ImageMagick make here: exact for the lossless
formats, within 1 for JPEG (both decode with libjpeg-turbo). Each file goes
through bin/ostrel_read_picture beside the library's folder, which prints
what the reader says and writes the pixels out raw.

Arguments: the paths of librastel.so and libzt_setup.so.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from support.python_setup import Image, ImageOps, needs_pillow, program

READ_PICTURE = program("ostrel_read_picture")


CONVERT = shutil.which("convert")


class Read:
    """What ostrel_read_picture said about one file."""

    def __init__(self, fmt, path, out):
        p = subprocess.run([READ_PICTURE, fmt, path, out], capture_output=True, text=True)
        if p.returncode not in (0, 1):
            raise AssertionError(f"{path}: exit {p.returncode}: {p.stderr}")
        self.status = p.returncode
        self.lines = dict(line.split(" ", 1) if " " in line else (line, "") for line in p.stdout.splitlines())
        self.error = self.lines.get("error", "")
        self.damage = self.lines.get("damage", "")
        self.description = self.lines.get("description", "")
        self.sniff = dict(kv.split("=") for kv in self.lines["sniff"].split())
        if self.status != 0:
            return
        self.width, self.height = map(int, self.lines["size"].split())
        self.has_alpha = self.lines["alpha"] == "1"
        entries = int(self.lines["table"])
        with open(out, "rb") as f:
            raw = f.read()
        n = self.width * self.height
        self.rgba = raw[:4 * n]
        self.indices = raw[4 * n:5 * n] if entries else b""
        self.table = [tuple(raw[5 * n + 4 * k:5 * n + 4 * k + 4]) for k in range(entries)]


def sample(w, h, alpha=False):
    """A picture of smooth ramps and a few sharp edges, odd-sized."""
    im = Image.new("RGBA", (w, h))
    im.putdata([((x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, 1), ((x ^ y) * 37) & 255,
                 ((x + y) * 29) & 255 if alpha else 255) for y in range(h) for x in range(w)])
    return im if alpha else im.convert("RGB")


@needs_pillow
class Readers(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, fmt, name):
        return Read(fmt, self.path(name), self.path("out.raw"))

    def convert(self, source, *args):
        if CONVERT is None:
            self.skipTest("ImageMagick's convert is not installed")
        subprocess.run([CONVERT, self.path(source), *args], check=True)

    def expect_pillow(self, fmt, name, sniffed, tolerance=0, reference=None, turned=False):
        r = self.read(fmt, name)
        self.assertEqual(r.status, 0, f"{name}: {r.error}")
        self.assertEqual(r.damage, "", name)
        self.assertEqual([k for k, v in r.sniff.items() if v == "1"], [sniffed], name)
        with Image.open(self.path(name)) as opened:
            # turned: as its EXIF orientation shows it
            im = ImageOps.exif_transpose(opened) if turned else opened
            expected = reference(im) if reference else im.convert("RGBA").tobytes()
            self.assertEqual((r.width, r.height), im.size, name)
        if tolerance == 0:
            if r.rgba != expected:
                first = next(i for i in range(len(expected)) if r.rgba[i] != expected[i])
                self.fail(f"{name} ({r.description}): byte {first} of {len(expected)}: "
                          f"{tuple(r.rgba[first & ~3:(first & ~3) + 4])} != {tuple(expected[first & ~3:(first & ~3) + 4])}")
        else:
            worst = max(abs(a - b) for a, b in zip(r.rgba, expected))
            self.assertLessEqual(worst, tolerance, name)
        self.assertEqual(r.has_alpha, any(a != 255 for a in r.rgba[3::4]), name)
        if r.indices:
            # The indices and the table show the same pixels.
            shown = b"".join(bytes(r.table[i]) for i in r.indices)
            self.assertEqual(shown, r.rgba, name)
        return r

    def test_bmp_files_of_pillow_and_imagemagick(self):
        rgb, rgba = sample(13, 7), sample(13, 7, alpha=True)
        rgb.save(self.path("src.png"))
        rgba.save(self.path("srca.png"))
        rgb.save(self.path("pillow24.bmp"))
        rgb.convert("P").save(self.path("pillow8.bmp"))
        rgb.convert("L").save(self.path("pillow-grey.bmp"))
        rgb.convert("1").save(self.path("pillow1.bmp"))
        self.convert("src.png", "BMP3:" + self.path("im24.bmp"))
        self.convert("src.png", "-type", "Palette", "-compress", "None", "BMP3:" + self.path("im8.bmp"))
        self.convert("src.png", "-type", "Palette", "-compress", "RLE", "BMP3:" + self.path("im-rle8.bmp"))
        self.convert("src.png", "-colors", "16", "-type", "Palette", "-compress", "None",
                     "BMP3:" + self.path("im4.bmp"))
        self.convert("src.png", "-monochrome", "BMP3:" + self.path("im1.bmp"))
        self.convert("srca.png", "BMP:" + self.path("im32-alpha.bmp"))
        self.convert("src.png", "-define", "bmp:subtype=RGB565", "BMP:" + self.path("im565.bmp"))
        self.convert("src.png", "BMP2:" + self.path("os2-24.bmp"))
        self.convert("src.png", "-type", "Palette", "BMP2:" + self.path("os2-8.bmp"))
        kinds = {}
        for name in ("pillow24.bmp", "pillow8.bmp", "pillow-grey.bmp", "pillow1.bmp", "im24.bmp", "im8.bmp",
                     "im-rle8.bmp", "im4.bmp", "im1.bmp", "im32-alpha.bmp", "im565.bmp", "os2-24.bmp", "os2-8.bmp"):
            with self.subTest(name=name):
                kinds[name] = self.expect_pillow("bmp", name, "bmp").description
        self.assertIn("RLE8", kinds["im-rle8.bmp"])
        self.assertIn("4 bits", kinds["im4.bmp"])
        self.assertIn("OS/2", kinds["os2-8.bmp"])
        self.assertIn("V5 header, 32 bits a pixel, bit fields", kinds["im32-alpha.bmp"])

    def test_bmp_rle4_and_top_down_made_here(self):
        im = sample(11, 5).quantize(16)
        pal = im.getpalette()[:48]
        idx = list(im.getdata())
        w, h = im.size
        # RLE4: every row as runs and literals (of even length: Pillow drops
        # the last pixel of an odd one).
        data = b""
        for y in range(h - 1, -1, -1):
            row = idx[y * w:(y + 1) * w]
            x = 0
            while x < w:
                if x + 1 < w and row[x] == row[x + 1]:
                    n = 2
                    while x + n < w and row[x + n] == row[x] and n < 255:
                        n += 1
                    data += bytes([n, row[x] << 4 | row[x]])
                    x += n
                elif w - x >= 4:
                    n = min(w - x, 8) & ~1
                    nib = row[x:x + n] + [0]
                    lit = bytes(nib[k] << 4 | nib[k + 1] for k in range(0, n, 2))
                    data += bytes([0, n]) + lit + (b"\0" if len(lit) % 2 else b"")
                    x += n
                else:
                    data += bytes([1, row[x] << 4])
                    x += 1
            data += b"\0\0"
        data += b"\0\1"
        table = b"".join(bytes([pal[3 * k + 2], pal[3 * k + 1], pal[3 * k], 0]) for k in range(16))
        header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 2, len(data), 0, 0, 16, 0)
        offset = 14 + 40 + len(table)
        with open(self.path("rle4.bmp"), "wb") as f:
            f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + table + data)
        self.assertIn("RLE4", self.expect_pillow("bmp", "rle4.bmp", "bmp").description)

        # Top-down: a negative height and the rows in reading order.
        sample(6, 4).save(self.path("up.bmp"))
        with open(self.path("up.bmp"), "rb") as f:
            b = bytearray(f.read())
        offset = struct.unpack_from("<I", b, 10)[0]
        stride = 20
        rows = [b[offset + k * stride:offset + (k + 1) * stride] for k in range(4)]
        struct.pack_into("<i", b, 22, -4)
        b[offset:] = b"".join(reversed(rows))
        with open(self.path("down.bmp"), "wb") as f:
            f.write(b)
        with Image.open(self.path("up.bmp")) as im:
            expected = im.convert("RGBA").tobytes()
        r = self.read("bmp", "down.bmp")
        self.assertEqual(r.rgba, expected)
        self.assertIn("top-down", r.description)

    def test_png_every_colour_type_and_depth(self):
        rgb, rgba = sample(19, 9), sample(19, 9, alpha=True)
        rgb.save(self.path("src.png"))
        rgba.save(self.path("srca.png"))
        rgb.save(self.path("rgb.png"))
        rgba.save(self.path("rgba.png"))
        rgb.convert("L").save(self.path("grey8.png"))
        rgba.convert("LA").save(self.path("grey-alpha.png"))
        rgb.convert("1").save(self.path("grey1.png"))
        rgb.quantize(4).save(self.path("palette2.png"), bits=2)
        rgb.quantize(16).save(self.path("palette4.png"), bits=4)
        rgb.quantize(200).save(self.path("palette8-trns.png"), transparency=7)
        rgb.save(self.path("rgb-trns.png"), transparency=rgb.getpixel((3, 4)))
        rgb.convert("L").save(self.path("grey-trns.png"), transparency=rgb.convert("L").getpixel((2, 2)))
        self.convert("src.png", "-interlace", "PNG", "PNG24:" + self.path("interlaced-rgb.png"))
        self.convert("srca.png", "-interlace", "PNG", "PNG32:" + self.path("interlaced-rgba.png"))
        self.convert("src.png", "-colorspace", "Gray", "-depth", "4", self.path("grey4.png"))
        self.convert("src.png", "-colorspace", "Gray", "-depth", "2", "-interlace", "PNG", self.path("grey2-i.png"))
        self.convert("src.png", "-depth", "16", "PNG48:" + self.path("rgb16.png"))
        self.convert("srca.png", "-depth", "16", "PNG64:" + self.path("rgba16.png"))
        self.convert("srca.png", "-depth", "16", "-interlace", "PNG", "PNG64:" + self.path("rgba16-i.png"))
        for name in ("rgb.png", "rgba.png", "grey8.png", "grey-alpha.png", "grey1.png", "palette2.png",
                     "palette4.png", "palette8-trns.png", "rgb-trns.png", "grey-trns.png", "interlaced-rgb.png",
                     "interlaced-rgba.png", "grey4.png", "grey2-i.png", "rgb16.png", "rgba16.png", "rgba16-i.png"):
            with self.subTest(name=name):
                r = self.expect_pillow("png", name, "png")
                grey_or_palette = "grey," in r.description or "palette" in r.description
                self.assertEqual(bool(r.indices), grey_or_palette and "16 bits" not in r.description, r.description)
        self.assertTrue(self.read("png", "palette8-trns.png").has_alpha)
        self.assertTrue(self.read("png", "grey-trns.png").has_alpha)

    def test_png_sixteen_bit_grey_keeps_the_high_byte(self):
        sample(10, 6).save(self.path("src.png"))
        self.convert("src.png", "-colorspace", "Gray", "-depth", "16", self.path("grey16.png"))

        def high_bytes(im):
            return b"".join(bytes([v >> 8] * 3 + [255]) for v in im.getdata())
        r = self.expect_pillow("png", "grey16.png", "png", reference=high_bytes)
        self.assertEqual(r.indices, b"")

    def test_jpeg_baseline_progressive_and_grey(self):
        rgb = sample(21, 14)
        rgb.save(self.path("src.png"))
        rgb.save(self.path("baseline.jpg"), quality=85)
        rgb.save(self.path("progressive.jpg"), quality=85, progressive=True)
        rgb.save(self.path("full-chroma.jpg"), quality=95, subsampling=0)
        rgb.convert("L").save(self.path("grey.jpg"))
        self.convert("src.png", "-interlace", "JPEG", self.path("im-progressive.jpg"))
        self.convert("src.png", "-colorspace", "Gray", self.path("im-grey.jpg"))
        for name in ("baseline.jpg", "progressive.jpg", "full-chroma.jpg", "grey.jpg", "im-progressive.jpg",
                     "im-grey.jpg"):
            with self.subTest(name=name):
                r = self.expect_pillow("jpeg", name, "jpeg", tolerance=1)
                self.assertEqual(bool(r.indices), "grey" in r.description)
        self.assertIn("progressive", self.read("jpeg", "progressive.jpg").description)
        self.assertIn("baseline", self.read("jpeg", "baseline.jpg").description)

    def test_cmyk_and_ycck_jpeg_show_the_inverted_inks_as_pillow_does(self):
        rgb = sample(21, 14)
        rgb.save(self.path("src.png"))
        rgb.convert("CMYK").save(self.path("cmyk.jpg"), quality=95)
        rgb.convert("CMYK").save(self.path("cmyk-progressive.jpg"), quality=95, progressive=True)
        self.convert("src.png", "-colorspace", "CMYK", self.path("im-ycck.jpg"))
        for name, kind in (("cmyk.jpg", "CMYK"), ("cmyk-progressive.jpg", "CMYK"), ("im-ycck.jpg", "YCCK")):
            with self.subTest(name=name):
                r = self.expect_pillow("jpeg", name, "jpeg", tolerance=1)
                self.assertIn(kind, r.description)
                self.assertEqual(r.indices, b"")

    def test_exif_orientation_turns_the_picture_as_pillow_exif_transpose_does(self):
        rgb = sample(21, 14)
        names = []
        for orientation in range(1, 9):
            exif = Image.Exif()
            exif[0x0112] = orientation
            rgb.save(self.path(f"o{orientation}.jpg"), exif=exif.tobytes(), quality=95)
            names.append(f"o{orientation}.jpg")
        exif = Image.Exif()
        exif[0x0112] = 6
        rgb.convert("L").save(self.path("grey-o6.jpg"), exif=exif.tobytes())
        rgb.convert("CMYK").save(self.path("cmyk-o8.jpg"), exif=exif.tobytes().replace(b"\x06\x00\x00\x00", b"\x08\x00\x00\x00", 1))
        # A big-endian block, as many cameras write it.
        tiff = b"MM\x00\x2a\x00\x00\x00\x08\x00\x01" + b"\x01\x12\x00\x03\x00\x00\x00\x01\x00\x05\x00\x00" + b"\x00" * 4
        rgb.save(self.path("motorola-o5.jpg"), exif=b"Exif\x00\x00" + tiff, quality=95)
        names += ["grey-o6.jpg", "cmyk-o8.jpg", "motorola-o5.jpg"]
        for name in names:
            with self.subTest(name=name):
                r = self.expect_pillow("jpeg", name, "jpeg", tolerance=1, turned=True)
                with Image.open(self.path(name)) as im:
                    orientation = im.getexif().get(0x0112, 1)
                self.assertEqual(r.width < r.height, orientation >= 5, name)
                self.assertEqual(f"EXIF orientation {orientation}" in r.description, orientation != 1, r.description)
                self.assertEqual(bool(r.indices), "grey" in r.description)

    def test_targa_every_type_of_pillow_and_imagemagick(self):
        rgb, rgba = sample(15, 8), sample(15, 8, alpha=True)
        rgb.save(self.path("src.png"))
        for compression, suffix in ((None, ""), ("tga_rle", "-rle")):
            rgb.save(self.path(f"rgb{suffix}.tga"), compression=compression)
            rgba.save(self.path(f"rgba{suffix}.tga"), compression=compression)
            rgb.convert("L").save(self.path(f"grey{suffix}.tga"), compression=compression)
            rgb.quantize(50).save(self.path(f"mapped{suffix}.tga"), compression=compression)
            rgba.convert("LA").save(self.path(f"grey-alpha{suffix}.tga"), compression=compression)
        self.convert("src.png", "-type", "Palette", "-compress", "None", self.path("im-mapped.tga"))
        self.convert("src.png", "-type", "Palette", "-compress", "RLE", self.path("im-mapped-rle.tga"))
        self.convert("src.png", "-colorspace", "Gray", "-compress", "RLE", self.path("im-grey-rle.tga"))
        self.convert("src.png", "-flip", "-compress", "RLE", self.path("im-rgb-rle.tga"))
        names = [f"{kind}{suffix}.tga" for kind in ("rgb", "rgba", "grey", "mapped", "grey-alpha")
                 for suffix in ("", "-rle")]
        names += ["im-mapped.tga", "im-mapped-rle.tga", "im-grey-rle.tga", "im-rgb-rle.tga"]
        for name in names:
            with self.subTest(name=name):
                r = self.expect_pillow("targa", name, "targa")
                kind = r.description.split(", ")[1]
                self.assertEqual(bool(r.indices), kind in ("colour-mapped", "grey") and "16 bits" not in r.description,
                                 r.description)

    def test_cut_png_and_jpeg_files_give_damage_or_an_error(self):
        rgb = sample(40, 30)
        rgb.save(self.path("whole.png"))
        rgb.quantize(30).save(self.path("whole-p.png"))
        rgb.save(self.path("whole.jpg"))
        rgb.save(self.path("whole-p.jpg"), progressive=True)
        for name, fmt in (("whole.png", "png"), ("whole-p.png", "png"), ("whole.jpg", "jpeg"),
                          ("whole-p.jpg", "jpeg")):
            with open(self.path(name), "rb") as f:
                data = f.read()
            whole = self.read(fmt, name)
            self.assertEqual((whole.status, whole.damage), (0, ""))
            for n in sorted(set(range(0, len(data), max(1, len(data) // 40))) | {len(data) - 1, len(data) - 2}):
                with self.subTest(name=name, cut=n):
                    with open(self.path("cut"), "wb") as f:
                        f.write(data[:n])
                    r = self.read(fmt, "cut")
                    if r.status == 1:
                        self.assertNotEqual(r.error, "")
                        self.assertNotIn("\n", r.error)
                    elif r.damage == "":
                        # Only what follows the pixels was cut.
                        self.assertEqual(r.rgba, whole.rgba, f"cut at {n} of {len(data)} lost pixels silently")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
