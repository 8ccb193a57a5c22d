"""Writes the pcx_fuzzer seeds into a folder: PCX files made by Pillow and
ImageMagick and coded by the test helper (tests/support/pcx_reference.py,
which needs Pillow), and run-length data around the edges of the file
blocks, each behind the eight bytes of its four requests.

  make_pcx_seeds.py DIR
"""
import os
import struct
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
subprocess.run([sys.executable, os.path.join(here, "..", "tests", "support", "pcx_reference.py"), "make", folder],
               check=True, stdout=subprocess.DEVNULL)

BLOCK = 12288


def seed(name, requests, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(struct.pack("<4h", *requests) + bytes(data))


seed("run-across-block-edge.bin", (BLOCK - 1, 4, 1, 19142), [0x22] * (BLOCK - 1) + [0xC3, 0x33, 0x44])
seed("exactly-one-block.bin", (BLOCK, 10, 10, 10), [0x11] * BLOCK)
seed("one-block-and-a-byte.bin", (5000, 5000, 5000, 1), [0x12] * BLOCK + [0x13])
seed("count-zero-runs.bin", (5, 5, 0, -7), [0xC0, 0x55, 0x41, 0xC0] * 20)
seed("run-without-value.bin", (3, 30000, -32768, 2), [0x41, 0x42, 0xC3])
seed("long-runs.bin", (19142, 32767, 63, 62), [0xFF, 0x5A, 0xC1, 0xC5] * 600)
