"""Writes the webp_fuzzer and tiff_fuzzer seeds: small files made by Pillow
(animations put together from frames Pillow encodes, as the reader tests
do).

    python3 fuzz/make_webp_tiff_seeds.py fuzz/seeds/webp fuzz/seeds/tiff
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
sys.argv[1:1] = ["unused"]  # the tests' support reads the library's path first
from ostrel_webp_tiff_test import LOSSLESS, LOSSY, sample, webp_animation  # noqa: E402

webp_dir, tiff_dir = sys.argv[2], sys.argv[3]

sample(8, 6).save(os.path.join(webp_dir, "lossless-rgb.webp"), "WEBP", **LOSSLESS)
sample(8, 6, alpha=True).save(os.path.join(webp_dir, "lossless-rgba.webp"), "WEBP", **LOSSLESS)
sample(8, 6).save(os.path.join(webp_dir, "lossy-rgb.webp"), "WEBP", **LOSSY)
sample(8, 6, alpha=True).save(os.path.join(webp_dir, "lossy-rgba.webp"), "WEBP", **LOSSY)
frames = [
    (sample(12, 10, alpha=True), 0, 0, 100, False, False, LOSSLESS),
    (sample(6, 4, alpha=True, seed=90), 2, 4, 50, True, True, LOSSLESS),
    (sample(4, 4, alpha=True, seed=7), 8, 6, 0, True, False, LOSSY),
]
with open(os.path.join(webp_dir, "animation.webp"), "wb") as f:
    f.write(webp_animation(12, 10, frames, loops=2))

tiffs = {
    "rgb.tif": (sample(8, 6), {}),
    "rgb-lzw.tif": (sample(8, 6), {"compression": "tiff_lzw"}),
    "rgb-deflate.tif": (sample(8, 6), {"compression": "tiff_adobe_deflate"}),
    "rgb-packbits.tif": (sample(8, 6), {"compression": "packbits"}),
    "rgb-jpeg.tif": (sample(16, 8), {"compression": "jpeg"}),
    "rgba.tif": (sample(8, 6, alpha=True), {"compression": "tiff_lzw"}),
    "grey.tif": (sample(8, 6).convert("L"), {}),
    "grey-alpha.tif": (sample(8, 6, alpha=True).convert("LA"), {}),
    "palette.tif": (sample(8, 6).convert("P"), {"compression": "packbits"}),
    "one-bit.tif": (sample(8, 6).convert("1"), {}),
}
for name, (im, save) in tiffs.items():
    im.save(os.path.join(tiff_dir, name), "TIFF", **save)
sample(8, 6).save(os.path.join(tiff_dir, "pages.tif"), "TIFF", save_all=True,
                  append_images=[sample(5, 3).convert("L"), sample(4, 4, alpha=True)], compression="tiff_lzw")
# A 16-bit grey page, written by hand: Pillow writes I;16 little-endian.
from PIL import Image  # noqa: E402
grey16 = Image.frombytes("I;16", (8, 6), b"".join(struct.pack("<H", v * 257) for v in range(48)))
grey16.save(os.path.join(tiff_dir, "grey16.tif"), "TIFF")
