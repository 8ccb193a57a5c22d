"""PCX files made by Pillow and ImageMagick, and Pillow's reading of PCX files:
the independent reference of the viewer stand-in's PCX tests.

  pcx_reference.py make DIR      writes the files into DIR and prints one line
                                 per file: its name, a tab, and the name of the
                                 file whose Pillow reading it must match (itself,
                                 or a planar twin Pillow can read).
  pcx_reference.py decode DIR FILE...
                                 prints per file "ok W H" after writing DIR/K.rgb
                                 (K its place in the list, RGB rows top first),
                                 or "refused REASON" when Pillow cannot read it.

Run it with an interpreter that has Pillow (Debian's python3-pil).
"""
import os
import random
import struct
import subprocess
import sys

from PIL import Image

CONVERT = "/usr/bin/convert"  # ImageMagick itself, not a wrapper elsewhere on PATH


def pattern(width, height, levels, seed, runs=(1, 1, 2, 3, 7, 40, 70)):
    """Runs of one value and noise, so that the coded data has both."""
    rng = random.Random(seed)
    values = []
    for y in range(height):
        x = 0
        while x < width:
            n = rng.choice(runs)
            v = rng.randrange(levels)
            values.extend([v] * min(n, width - x))
            x += n
    return values


def encode_runs(data):
    """PCX run-length coding of one scan line, all planes together."""
    out = bytearray()
    i = 0
    while i < len(data):
        v = data[i]
        n = 1
        while i + n < len(data) and data[i + n] == v and n < 63:
            n += 1
        if n > 1 or v >= 0xC0:
            out += bytes([0xC0 | n, v])
        else:
            out.append(v)
        i += n
    return bytes(out)


def header(width, height, bits, planes, stride, palette16):
    h = struct.pack("<BBBBHHHHHH", 0x0A, 5, 1, bits, 0, 0, width - 1, height - 1, 96, 96)
    h += bytes(palette16) + b"\0" + bytes([planes]) + struct.pack("<HH", stride, 1)
    return h + b"\0" * (128 - len(h))


def pack_line(indices, bits):
    """One plane of packed pixels, most significant bits first."""
    stride = (len(indices) * bits + 7) // 8
    stride += stride % 2
    line = bytearray(stride)
    for x, v in enumerate(indices):
        bit = x * bits
        line[bit // 8] |= v << (8 - bits - bit % 8)
    return bytes(line)


def write_indexed(path, width, height, values, bits, planes):
    """Indices as `planes` planes of `bits` bits (one plane per index bit when
    bits is 1), with a 16-colour header palette."""
    palette16 = []
    for i in range(16):
        palette16 += [(i * 67) % 256, (i * 31 + 90) % 256, (255 - i * 13) % 256]
    stride = len(pack_line([0] * width, bits))
    body = bytearray()
    for y in range(height):
        row = values[y * width:(y + 1) * width]
        if planes == 1:
            line = pack_line(row, bits)
        else:
            line = b"".join(pack_line([(v >> p) & 1 for v in row], 1) for p in range(planes))
        body += encode_runs(line)
    with open(path, "wb") as f:
        f.write(header(width, height, bits, planes, stride, palette16) + body)


def made_by_pillow(folder):
    names = []
    specs = [("pillow-1bit-37x11.pcx", "1", 37, 11, 2),
             ("pillow-1bit-13x3.pcx", "1", 13, 3, 2),
             ("pillow-grey-37x7.pcx", "L", 37, 7, 256),
             ("pillow-palette-101x9.pcx", "P", 101, 9, 256),
             ("pillow-palette-371x77.pcx", "P", 371, 77, 256),  # noisy: coded data of several blocks
             ("pillow-palette-1x1.pcx", "P", 1, 1, 256),
             ("pillow-rgb-37x13.pcx", "RGB", 37, 13, 256),
             ("pillow-rgb-5x2.pcx", "RGB", 5, 2, 256)]
    for k, (name, mode, w, h, levels) in enumerate(specs):
        if mode == "RGB":
            channels = [pattern(w, h, levels, 100 * k + c) for c in range(3)]
            im = Image.new("RGB", (w, h))
            im.putdata(list(zip(*channels)))
        else:
            im = Image.new(mode, (w, h))
            runs = (1, 1, 1, 2) if w * h > 20000 else (1, 1, 2, 3, 7, 40, 70)
            im.putdata([v * 255 if mode == "1" else v for v in pattern(w, h, levels, k, runs)])
            if mode == "P":
                rng = random.Random(k)
                im.putpalette([rng.randrange(256) for _ in range(768)])
        im.save(os.path.join(folder, name))
        names.append(name)
    return names


def made_by_imagemagick(folder):
    if not os.access(CONVERT, os.X_OK):
        sys.exit("ImageMagick's convert is missing (scripts/install-deps.sh installs it)")
    source = ["-seed", "7", "-size", "45x9", "plasma:fractal"]
    specs = [("im-1bit-45x9.pcx", ["-monochrome", "-set", "colorspace", "sRGB", "-type", "palette"], (1, 1)),
             ("im-palette-45x9.pcx", ["-colors", "200", "-type", "palette"], (8, 1)),
             ("im-rgb-45x9.pcx", ["-type", "truecolor"], (8, 3))]
    names = []
    for name, options, (bits, planes) in specs:
        path = os.path.join(folder, name)
        subprocess.run([CONVERT] + source + options + [path], check=True)
        with open(path, "rb") as f:
            head = f.read(128)
        if (head[3], head[65]) != (bits, planes):
            sys.exit("%s: ImageMagick wrote %d bits in %d planes, not %d in %d"
                     % (name, head[3], head[65], bits, planes))
        names.append(name)
    return names


def made_here(folder):
    """Pillow and ImageMagick write no 4-bit PCX: planar files coded here, read
    by Pillow, and packed twins of them that only the viewer reads."""
    lines = []
    for bits_total, w, h in [(4, 45, 7), (2, 29, 5)]:
        values = pattern(w, h, 1 << bits_total, bits_total)
        planar = "planar-%dbit-%dx%d.pcx" % (bits_total, w, h)
        packed = "packed-%dbit-%dx%d.pcx" % (bits_total, w, h)
        write_indexed(os.path.join(folder, planar), w, h, values, 1, bits_total)
        write_indexed(os.path.join(folder, packed), w, h, values, bits_total, 1)
        lines += [(planar, planar), (packed, planar)]
    return lines


def make(folder):
    lines = [(n, n) for n in made_by_pillow(folder) + made_by_imagemagick(folder)] + made_here(folder)
    for name, reference in lines:
        print("%s\t%s" % (name, reference))


def decode(folder, files):
    for k, path in enumerate(files):
        try:
            with Image.open(path) as im:
                im.load()
                rgb = im.convert("RGB")
        except Exception as e:  # Pillow's refusal, whatever its kind
            print("refused %s" % str(e).replace("\n", " "))
            continue
        with open(os.path.join(folder, "%d.rgb" % k), "wb") as f:
            f.write(rgb.tobytes())
        print("ok %d %d" % rgb.size)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        decode(sys.argv[2], sys.argv[3:])
