"""Pillow's side of the animation benchmark.

  animation_pillow.py make FILE [FRAMES]  writes an animation of FRAMES frames
                                          (380 by default) of 320 x 240: sprites
                                          that move over a picture, with
                                          disposal 1, 2 and 3, transparency and a
                                          colour table of each frame's own
  animation_pillow.py time FILE N         seeks to the last frame and loads it,
                                          N times; prints the lowest seconds
"""
import sys
import time

from PIL import Image, ImageDraw

W, H = 320, 240


def make(path, frames):
    images, disposals = [], []
    for k in range(frames):
        im = Image.new("RGB", (W, H), (20 + k % 50, 40, 90 + (k * 3) % 120))
        d = ImageDraw.Draw(im)
        for s in range(6):
            x = (k * (3 + s) + s * 50) % (W - 40)
            y = (k * (2 + s) + s * 30) % (H - 40)
            d.ellipse((x, y, x + 36, y + 36), fill=((s * 40 + k) % 256, (k * 5) % 256, 255 - s * 30))
        d.rectangle((k % W, 0, k % W + 10, H), fill=(255, (k * 7) % 256, 0))
        images.append(im.quantize(64 + k % 128))
        disposals.append((1, 2, 3)[k % 3])
    images[0].save(path, save_all=True, append_images=images[1:], disposal=disposals, duration=40, loop=0,
                   transparency=0, optimize=False)


def seek_last(path, n):
    best = None
    for _ in range(n):
        start = time.perf_counter()
        with Image.open(path) as im:
            im.seek(im.n_frames - 1)
            im.load()
        spent = time.perf_counter() - start
        best = spent if best is None else min(best, spent)
    print("%.6f" % best)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 380)
    else:
        seek_last(sys.argv[2], int(sys.argv[3]))
