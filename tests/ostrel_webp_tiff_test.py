"""WebP and TIFF files, made here by Pillow (animations put together from
frames Pillow encodes, with the offsets, blend and dispose chosen), through
`ostrel view --frame K --picture/--window` and `ostrel info`, against
Pillow's decode of the same files: exact for lossless data, within
LOSSY_ERROR for lossy WebP and JPEG-compressed TIFF; every frame of an
animation with its delay and loop count; every page of a TIFF file;
damaged and oversized files.

Arguments: the paths of librastel.so and libzt_setup.so; the program is
bin/ostrel beside the library's folder.
"""
import io
import os
import struct
import subprocess
import tempfile
import unittest

from support.python_setup import Image, program

try:
    from PIL import features
except ImportError:
    features = None

OSTREL = program("ostrel")

# Both sides decode with libwebp or libjpeg, which may be other builds in
# Pillow's: a level of a colour may differ by this much.
LOSSY_ERROR = 3


def has_feature(name):
    return features is not None and features.check(name)


needs_webp = unittest.skipUnless(Image is not None and has_feature("webp") and has_feature("webp_anim"),
                                 "Pillow reads no WebP animations here")
needs_libtiff = unittest.skipUnless(Image is not None and has_feature("libtiff"), "Pillow has no libtiff here")


def run(*args):
    p = subprocess.run([OSTREL, *args], capture_output=True)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def sample(w, h, alpha=False, seed=0):
    """Smooth ramps and sharp edges; with alpha, every level of it."""
    im = Image.new("RGBA", (w, h))
    im.putdata([((x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, 1), ((x ^ y) * 37 + seed) & 255,
                 ((x + y) * 29 + seed) & 255 if alpha else 255) for y in range(h) for x in range(w)])
    return im if alpha else im.convert("RGB")


def rgba_of(im):
    return im.convert("RGBA").tobytes()


def checkerboard_under(rgba, w, h):
    """The picture over the viewer's checkerboard of two greys, as the
    24-bit window shows it."""
    out = bytearray()
    for i in range(w * h):
        x, y = i % w, i // w
        grey = 0x66 if (x // 8 + y // 8) & 1 else 0x99
        r, g, b, a = rgba[4 * i:4 * i + 4]
        out += bytes((c * a + grey * (255 - a) + 127) // 255 for c in (r, g, b))
    return bytes(out)


# A WebP file's container, put together by hand.

def chunk(fourcc, payload):
    return fourcc + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")


def le24(v):
    return struct.pack("<I", v)[:3]


def bitstream_of(im, **save):
    """The image chunks (ALPH, VP8, VP8L) of a still WebP file Pillow writes."""
    buf = io.BytesIO()
    im.save(buf, "WEBP", **save)
    data, at, chunks = buf.getvalue(), 12, b""
    while at + 8 <= len(data):
        fourcc, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if fourcc in (b"ALPH", b"VP8 ", b"VP8L"):
            chunks += data[at:at + 8 + size + (size & 1)]
        at += 8 + size + (size & 1)
    return chunks


def webp_animation(width, height, frames, loops):
    """frames: (image, x, y, milliseconds, blend, dispose to background, save options)."""
    body = chunk(b"VP8X", bytes((0x12, 0, 0, 0)) + le24(width - 1) + le24(height - 1))
    body += chunk(b"ANIM", bytes((255, 255, 255, 255)) + struct.pack("<H", loops))
    for im, x, y, ms, blend, dispose, save in frames:
        head = le24(x // 2) + le24(y // 2) + le24(im.width - 1) + le24(im.height - 1) + le24(ms)
        body += chunk(b"ANMF", head + bytes(((0 if blend else 2) | (1 if dispose else 0),)) + bitstream_of(im, **save))
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WEBP" + body


def with_tags(path, tags):
    """The TIFF file with the first directory's entries of these tags (one
    value each) set to other values."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    ifd = struct.unpack("<I", data[4:8])[0]
    for k in range(struct.unpack("<H", data[ifd:ifd + 2])[0]):
        at = ifd + 2 + 12 * k
        tag, kind = struct.unpack("<HH", data[at:at + 4])
        if tag in tags:
            data[at + 8:at + 12] = struct.pack("<HH" if kind == 3 else "<I", *((tags[tag], 0) if kind == 3 else
                                                                                 (tags[tag],)))
    return bytes(data)


def level_of(x, y, s, bits):
    """The level plain_tiff writes for sample s of pixel (x, y)."""
    return (x * 7919 + y * 104729 + s * 1299709) % (1 << bits)


def plain_tiff(width, height, samples, bits, planes=False, big_endian=False, extra=2):
    """An uncompressed RGB TIFF file of one strip, written by hand (Pillow
    writes neither 16-bit colour nor planes): sample s of pixel (x, y) is a
    ramp that reaches every level. Extra samples past 3 are `extra`
    (1 premultiplied, 2 plain alpha)."""
    e = ">" if big_endian else "<"

    order = [(s, y, x) for s in range(samples) for y in range(height) for x in range(width)] if planes else \
        [(s, y, x) for y in range(height) for x in range(width) for s in range(samples)]
    pixels = b"".join(struct.pack(e + ("H" if bits == 16 else "B"), level_of(x, y, s, bits)) for s, y, x in order)
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * samples), (259, 3, [1]), (262, 3, [2]),
               (273, 4, [0]), (277, 3, [samples]), (278, 4, [height]), (279, 4, [len(pixels)]),
               (284, 3, [2 if planes else 1])]
    if samples > 3:
        entries.append((338, 3, [extra] * (samples - 3)))
    if planes:
        plane = len(pixels) // samples
        entries = [(t, k, [plane * i for i in range(samples)] if t == 273 else [plane] * samples if t == 279 else v)
                   for t, k, v in entries]
    head = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    ifd_size = 2 + 12 * len(entries) + 4
    extra_at = 8 + ifd_size
    ifd, extras = struct.pack(e + "H", len(entries)), b""
    values_at = {}
    for tag, kind, values in entries:
        packed = b"".join(struct.pack(e + ("H" if kind == 3 else "I"), v) for v in values)
        if len(packed) <= 4:
            field = packed + bytes(4 - len(packed))
        else:
            values_at[tag] = extra_at + len(extras)
            field = struct.pack(e + "I", extra_at + len(extras))
            extras += packed
        ifd += struct.pack(e + "HHI", tag, kind, len(values)) + field
    ifd += struct.pack(e + "I", 0)
    data_at = extra_at + len(extras)
    # The strip offsets, now that the data's place is known.
    out = bytearray(head + ifd + extras + pixels)
    for k, (tag, kind, values) in enumerate(entries):
        if tag != 273:
            continue
        offsets = [data_at + v for v in values]
        packed = b"".join(struct.pack(e + "I", v) for v in offsets)
        at = values_at.get(273, 8 + 2 + 12 * k + 8)
        out[at:at + len(packed)] = packed
    return bytes(out)


LOSSLESS = {"lossless": True}
LOSSY = {"quality": 90}

# The animation's frames: sizes and offsets that differ, frames that blend
# and that do not, that are disposed and kept, lossy among lossless.
ANIMATION_FRAMES = [
    (sample(40, 30, alpha=True), 0, 0, 100, False, False, LOSSLESS),
    (sample(16, 12, alpha=True, seed=90), 6, 4, 200, True, True, LOSSLESS),
    (sample(20, 10, seed=40), 10, 16, 30, False, False, LOSSLESS),
    (sample(10, 10, alpha=True, seed=7), 30, 20, 0, True, False, LOSSLESS),
    (sample(8, 6, alpha=True, seed=200), 2, 2, 1000, True, True, LOSSY),
    (sample(12, 8, seed=150), 24, 0, 70, False, True, LOSSLESS),
]
LOSSY_FRAMES = {4}


class Files(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def shown(self, path, frame=0, expect_rc=0):
        """The picture (RGBA) and the 24-bit window (RGB) of a frame."""
        rc, out, err = run("view", path, "--frame", str(frame), "--picture", self.path("p.png"),
                           "--window", self.path("w.png"))
        self.assertEqual(rc, expect_rc, err)
        if expect_rc == 0:
            self.assertEqual(err, "")
        with Image.open(self.path("p.png")) as p, Image.open(self.path("w.png")) as w:
            return p.size, rgba_of(p), w.convert("RGB").tobytes(), err

    def assert_close(self, got, expected, tolerance, what):
        self.assertEqual(len(got), len(expected), what)
        if tolerance == 0:
            if got != expected:
                first = next(i for i in range(len(got)) if got[i] != expected[i])
                self.fail(f"{what}: byte {first} of {len(got)}: {got[first]} != {expected[first]}")
        else:
            worst = max(abs(a - b) for a, b in zip(got, expected))
            self.assertLessEqual(worst, tolerance, what)

    def expect_frames_of_pillow(self, path, frames, tolerances):
        with Image.open(path) as im:
            self.assertEqual(getattr(im, "n_frames", 1), frames, path)
            for k in range(frames):
                im.seek(k)
                expected = rgba_of(im)
                size, picture, window, _ = self.shown(path, k)
                self.assertEqual(size, im.size, f"frame {k}")
                self.assert_close(picture, expected, tolerances.get(k, 0), f"{path}: frame {k}")
                self.assertEqual(window, checkerboard_under(picture, *size), f"{path}: frame {k} on the window")


@needs_webp
class WebpFiles(Files):
    def test_stills_are_what_pillow_decodes(self):
        # name: (picture, save options, error allowed, transparent)
        cases = {
            "lossless-rgb.webp": (sample(13, 9), LOSSLESS, 0, False),
            "lossless-rgba.webp": (sample(13, 9, alpha=True), LOSSLESS, 0, True),
            "lossy-rgb.webp": (sample(33, 17), LOSSY, LOSSY_ERROR, False),
            "lossy-rgba.webp": (sample(33, 17, alpha=True), LOSSY, LOSSY_ERROR, True),
        }
        for name, (im, save, tolerance, transparent) in cases.items():
            with self.subTest(name=name):
                im.save(self.path(name), "WEBP", **save)
                self.expect_frames_of_pillow(self.path(name), 1, {0: tolerance})
                rc, out, err = run("info", self.path(name))
                self.assertEqual((rc, err), (0, ""))
                self.assertIn("format: WebP, " + ("lossless" if save is LOSSLESS else "lossy"), out)
                self.assertIn("transparency: " + ("yes" if transparent else "none"), out)

    def test_every_frame_of_an_animation_is_composed_as_pillow_composes_it(self):
        path = self.write("animation.webp", webp_animation(40, 30, ANIMATION_FRAMES, loops=3))
        self.expect_frames_of_pillow(path, len(ANIMATION_FRAMES), {k: LOSSY_ERROR for k in LOSSY_FRAMES})

    def test_an_animations_delays_and_loop_count_are_the_files(self):
        for loops, said in ((0, "looping"), (1, "played 1 time"), (3, "played 3 times")):
            with self.subTest(loops=loops):
                path = self.write("animation.webp", webp_animation(40, 30, ANIMATION_FRAMES, loops=loops))
                rc, out, err = run("info", path)
                self.assertEqual((rc, err), (0, ""))
                self.assertIn(f"WebP, animation of {len(ANIMATION_FRAMES)} frames", out)
                self.assertIn(said, out)
                self.assertIn(f"frames: {len(ANIMATION_FRAMES)}\n", out)
                with Image.open(path) as im:
                    self.assertEqual(im.info.get("loop"), loops)
                    for k, (frame, x, y, ms, blend, dispose, _) in enumerate(ANIMATION_FRAMES):
                        im.seek(k)
                        im.load()
                        self.assertEqual(im.info["duration"], ms)
                        line = next(l for l in out.splitlines() if l.startswith(f"frame {k}: "))
                        self.assertIn(f"position {x}, {y}, size {frame.width} x {frame.height}", line)
                        self.assertIn("blended" if blend else "not blended", line)
                        self.assertIn("disposed to clear" if dispose else "kept", line)
                        self.assertIn(f"delay {ms} ms", line)

    def test_a_frame_past_the_last_is_refused(self):
        path = self.write("animation.webp", webp_animation(40, 30, ANIMATION_FRAMES, loops=0))
        rc, out, err = run("view", path, "--frame", str(len(ANIMATION_FRAMES)), "--window", self.path("w.png"))
        self.assertEqual(rc, 1)
        self.assertIn(f"the file has {len(ANIMATION_FRAMES)} frames", err)
        self.assertFalse(os.path.exists(self.path("w.png")))

    def test_a_still_cut_short_shows_the_rows_it_holds_and_says_damaged(self):
        im = sample(64, 64, alpha=True)
        im.save(self.path("whole.webp"), "WEBP", **LOSSLESS)
        with open(self.path("whole.webp"), "rb") as f:
            data = f.read()
        cut = self.write("cut.webp", data[:len(data) * 2 // 3])
        size, picture, _, err = self.shown(cut, expect_rc=1)
        self.assertIn("damaged", err)
        self.assertEqual(size, (64, 64))
        expected = rgba_of(im)
        # Rows decoded are whole and right; the rest is transparent.
        rows = next((y for y in range(64) if picture[256 * y:256 * y + 256] != expected[256 * y:256 * y + 256]), 64)
        self.assertGreater(rows, 0)
        self.assertLess(rows, 64)
        self.assertEqual(picture[256 * rows:], bytes(256 * (64 - rows)))

    def test_an_animation_cut_short_shows_its_whole_frames_and_says_damaged(self):
        data = webp_animation(40, 30, ANIMATION_FRAMES, loops=0)
        whole = self.write("whole.webp", data)
        cut = self.write("cut.webp", data[:-20])
        rc, out, err = run("info", cut)
        self.assertEqual(rc, 1)
        self.assertIn("damaged", err)
        kept = len(ANIMATION_FRAMES) - 1
        self.assertIn(f"frames: {kept}\n", out)
        with Image.open(whole) as im:
            for k in range(kept):
                im.seek(k)
                _, picture, _, err = self.shown(cut, k, expect_rc=1)
                self.assertIn(f"damaged: the file is cut short after frame {kept - 1}", err)
                tolerance = LOSSY_ERROR if k in LOSSY_FRAMES else 0
                self.assert_close(picture, rgba_of(im), tolerance, f"frame {k}")

    def test_a_frame_that_does_not_decode_leaves_the_frame_before_it(self):
        data = bytearray(webp_animation(40, 30, ANIMATION_FRAMES, loops=0))
        # Spoil the third frame's lossless bitstream past its header.
        frame3 = data.index(b"ANMF", data.index(b"ANMF", data.index(b"ANMF") + 4) + 4)
        vp8l = data.index(b"VP8L", frame3)
        for k in range(vp8l + 13, vp8l + 40):
            data[k] = 0xFF
        path = self.write("spoilt.webp", bytes(data))
        second = self.shown(path, 1)[1]
        for k in (2, 3):
            _, picture, _, err = self.shown(path, k, expect_rc=1)
            self.assertIn("damaged: frame 2 does not decode", err)
            self.assertEqual(picture, second, f"frame {k}")

    def test_damaged_and_oversized_files_are_refused_in_one_line(self):
        header = webp_animation(40, 30, ANIMATION_FRAMES[:1], loops=0)
        huge = bytearray(header)
        vp8x = huge.index(b"VP8X") + 8
        huge[vp8x + 4:vp8x + 10] = le24(16383) + le24(16383)
        cases = {
            "header only": (b"RIFF\x04\0\0\0WEBP", "WebP file is damaged"),
            "garbage": (b"RIFF\x20\0\0\0WEBPVP8 " + bytes(24), "WebP file is damaged"),
            "huge": (bytes(huge), "picture too large to hold: 16384 x 16384"),
        }
        for name, (data, said) in cases.items():
            with self.subTest(case=name):
                path = self.write(name.replace(" ", "-") + ".webp", data)
                rc, out, err = run("view", path, "--window", self.path("w.png"))
                self.assertEqual(rc, 1)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(said, err)


@needs_libtiff
class TiffFiles(Files):
    def test_the_common_kinds_are_what_pillow_decodes(self):
        grey16 = Image.frombytes("I;16", (13, 9), b"".join(
            struct.pack("<H", v * 257) for v in sample(13, 9).convert("L").tobytes()))
        palette = sample(13, 9).convert("P", palette=Image.ADAPTIVE, colors=40)
        # name: (picture, save options, error allowed, what info says, reference)
        cases = {
            "rgb.tif": (sample(13, 9), {}, 0, "RGB, 8 bits a sample, uncompressed", None),
            "rgb-lzw.tif": (sample(13, 9), {"compression": "tiff_lzw"}, 0, "LZW", None),
            "rgb-deflate.tif": (sample(13, 9), {"compression": "tiff_adobe_deflate"}, 0, "deflate", None),
            "rgb-packbits.tif": (sample(13, 9), {"compression": "packbits"}, 0, "PackBits", None),
            "rgb-jpeg.tif": (sample(32, 16), {"compression": "jpeg", "quality": 95}, LOSSY_ERROR, "JPEG", None),
            "rgba-lzw.tif": (sample(13, 9, alpha=True), {"compression": "tiff_lzw"}, 0, "RGB, alpha", None),
            "grey.tif": (sample(13, 9).convert("L"), {"compression": "tiff_deflate"}, 0, "grey, 8 bits", None),
            "grey-alpha.tif": (sample(13, 9, alpha=True).convert("LA"), {}, 0, "grey, alpha", None),
            # Pillow clips a 16-bit level to 255 where a viewer scales it:
            # the reference is the 8-bit picture it was made from.
            "grey16.tif": (grey16, {}, 0, "grey, 16 bits", sample(13, 9).convert("L")),
            "palette.tif": (palette, {"compression": "packbits"}, 0, "palette, 8 bits", None),
            "one-bit.tif": (sample(13, 9).convert("1"), {}, 0, "1 bit", None),
        }
        for name, (im, save, tolerance, said, reference) in cases.items():
            with self.subTest(name=name):
                im.save(self.path(name), "TIFF", **save)
                with Image.open(self.path(name)) as opened:
                    expected = rgba_of(reference if reference else opened)
                size, picture, window, _ = self.shown(self.path(name))
                self.assertEqual(size, im.size)
                self.assert_close(picture, expected, tolerance, name)
                self.assertEqual(window, checkerboard_under(picture, *size), name)
                rc, out, err = run("info", self.path(name))
                self.assertEqual((rc, err), (0, ""))
                self.assertIn(said, out)

    def test_colour_of_16_bits_in_planes_and_big_endian(self):
        # Each level as it was written, scaled to 8 bits as libtiff scales
        # (v * 255 / 65535, rounded); and Pillow's decode, which takes a
        # 16-bit level's high byte (one level apart at most), where Pillow
        # reads the file right (it reads 16-bit planes as 8-bit ones).
        # name: (samples, bits, planes, big-endian)
        cases = {
            "rgb16.tif": (3, 16, False, False),
            "rgba16.tif": (4, 16, False, False),
            "rgba16-planes.tif": (4, 16, True, False),
            "rgba8-planes.tif": (4, 8, True, False),
            "rgba8-big-endian.tif": (4, 8, False, True),
            "rgba16-big-endian.tif": (4, 16, False, True),
        }
        for name, (samples, bits, planes, big_endian) in cases.items():
            with self.subTest(name=name):
                path = self.write(name, plain_tiff(23, 11, samples, bits, planes, big_endian))
                size, picture, _, _ = self.shown(path)
                self.assertEqual(size, (23, 11))
                written = bytes(((level_of(x, y, s, bits) * 255 + (1 << bits) // 2 - 1) // ((1 << bits) - 1)
                                 if s < samples else 255) for y in range(11) for x in range(23) for s in range(4))
                self.assert_close(picture, written, 0, name + " against the levels written")
                if not (planes and bits == 16):
                    with Image.open(path) as opened:
                        self.assert_close(picture, rgba_of(opened), 1 if bits == 16 else 0, name)

    def test_premultiplied_colours_are_shown_plain_as_pillow_shows_them(self):
        sample(13, 9, alpha=True).save(self.path("plain.tif"), "TIFF")
        path = self.write("premultiplied.tif", with_tags(self.path("plain.tif"), {338: 1}))
        with Image.open(path) as opened:
            expected = rgba_of(opened)
        _, picture, _, _ = self.shown(path)
        self.assert_close(picture, expected, 0, "premultiplied")
        rc, out, err = run("info", path)
        self.assertIn("RGB, premultiplied alpha", out)

    def test_every_page_is_a_frame_at_its_own_size(self):
        pages = [sample(13, 9, alpha=True), sample(20, 5).convert("L"), sample(7, 11, seed=60)]
        pages[0].save(self.path("pages.tif"), "TIFF", save_all=True, append_images=pages[1:],
                      compression="tiff_lzw")
        self.expect_frames_of_pillow(self.path("pages.tif"), 3, {})
        rc, out, err = run("info", self.path("pages.tif"))
        self.assertEqual((rc, err), (0, ""))
        self.assertIn("format: TIFF, 3 pages", out)
        for k, page in enumerate(pages):
            self.assertIn(f"frame {k}: {page.width} x {page.height}, TIFF, ", out)
        rc, _, err = run("view", self.path("pages.tif"), "--frame", "3", "--window", self.path("w.png"))
        self.assertEqual(rc, 1)
        self.assertIn("the file has 3 frames", err)

    def test_a_file_cut_short_shows_the_strips_it_holds_and_says_damaged(self):
        im = sample(40, 64)
        im.save(self.path("whole.tif"), "TIFF", compression="tiff_lzw", tiffinfo={278: 4})  # 4 rows a strip
        with open(self.path("whole.tif"), "rb") as f:
            data = f.read()
        # Pillow writes the directory after the pixel data: the strips are cut
        # by keeping the directory and dropping the second half of the data.
        with Image.open(self.path("whole.tif")) as opened:
            offsets = opened.tag_v2[273]
        half = offsets[len(offsets) // 2]
        spoilt = bytearray(data)
        spoilt[half:offsets[-1] + 10] = bytes(offsets[-1] + 10 - half)
        path = self.write("spoilt.tif", bytes(spoilt))
        size, picture, _, err = self.shown(path, expect_rc=1)
        self.assertIn("damaged", err)
        self.assertEqual(err.count("\n"), 1, err)
        expected = rgba_of(im)
        rows = 4 * (len(offsets) // 2)
        self.assertEqual(picture[:160 * rows], expected[:160 * rows])
        self.assertNotEqual(picture, expected)

    def test_damaged_and_oversized_files_are_refused_in_one_line(self):
        sample(13, 9).save(self.path("small.tif"), "TIFF")
        huge = with_tags(self.path("small.tif"), {256: 60000, 257: 60000})
        cases = {
            "header only": (b"II*\0", "TIFF file is damaged"),
            "directory past the end": (b"II*\0\xff\xff\0\0", "TIFF file is damaged"),
            "huge": (bytes(huge), "picture too large to hold: 60000 x 60000"),
        }
        for name, (data, said) in cases.items():
            with self.subTest(case=name):
                path = self.write(name.replace(" ", "-") + ".tif", data)
                rc, out, err = run("view", path, "--window", self.path("w.png"))
                self.assertEqual(rc, 1)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(said, err)


if __name__ == "__main__":
    import sys
    unittest.main(argv=sys.argv[:1])
