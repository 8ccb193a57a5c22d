"""GIF image data for test pictures, coded without compression.

Each 8-bit pixel is its own 9-bit code, with a clear code before the table
would grow past 9 bits, so any decoder must take every code's slow and fast
ways alike and the data stays easy to reason about.
"""


def image_data(pixels):
    """The minimum code size byte, the codes of `pixels` (values 0..255) in
    sub-blocks of up to 255 bytes, and the block terminator."""
    codes, run = [256], 0
    for p in pixels:
        if run == 253:
            codes.append(256)
            run = 0
        codes.append(p)
        run += 1
    codes.append(257)
    data, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += 9
        while bits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        data.append(acc & 0xFF)
    out = bytearray(b"\x08")
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes((len(chunk),)) + chunk
    return out + b"\x00"
