"""Pillow's side of the PCX benchmark.

  pcx_pillow.py make DIR [IMAGE...]   writes large PCX files into DIR, 24-bit and
                                      8-bit palette copies of each image given
                                      (or of a drawn 2400 x 1600 picture), and
                                      prints their paths
  pcx_pillow.py serve FILE            reads commands from standard input:
                                        time N   decode FILE N times, answer the
                                                 seconds they took
                                        rgb PATH decode FILE once, write its RGB
                                                 rows to PATH, answer "W H"
"""
import os
import sys
import time

from PIL import Image


def drawn():
    w, h = 2400, 1600
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            # Flat bands, gradients and a noisy corner, as pictures have.
            if (x // 200 + y // 200) % 3 == 0:
                px[x, y] = (40, 90, 160)
            elif x < w // 2:
                px[x, y] = (x * 255 // w, y * 255 // h, 128)
            else:
                px[x, y] = ((x * 7919 + y * 104729) % 256, (x ^ y) % 256, (x * y) % 256)
    return im


def make(folder, sources):
    os.makedirs(folder, exist_ok=True)
    pictures = [(os.path.splitext(os.path.basename(s))[0], Image.open(s).convert("RGB")) for s in sources]
    if not pictures:
        pictures = [("drawn-2400x1600", drawn())]
    for name, rgb in pictures:
        for kind, im in (("rgb24", rgb), ("palette8", rgb.quantize(256))):
            path = os.path.join(folder, "%s-%s.pcx" % (name, kind))
            if not os.path.exists(path):
                im.save(path)
            print(path)


def serve(path):
    for line in sys.stdin:
        command, _, argument = line.strip().partition(" ")
        if command == "time":
            start = time.perf_counter()
            for _ in range(int(argument)):
                with Image.open(path) as im:
                    im.load()
            print("%.9f" % (time.perf_counter() - start), flush=True)
        elif command == "rgb":
            with Image.open(path) as im:
                rgb = im.convert("RGB")
            with open(argument, "wb") as f:
                f.write(rgb.tobytes())
            print("%d %d" % rgb.size, flush=True)
        else:
            print("unknown command", flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3:])
    else:
        serve(sys.argv[2])
