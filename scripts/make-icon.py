#!/usr/bin/env python3
"""Draws the application icon (ui_win32/Tarvex.ico): a deep blue rounded
square with a white "T" and a yellow "!" dot, at 16, 32 and 48 pixels."""
import struct
import sys


def pixel(size, x, y):
    # Work in a 0..1 square so every size gets the same picture.
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    r = 0.18
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    if 0.16 <= u <= 0.60 and 0.18 <= v <= 0.34:
        return (255, 255, 255, 255)
    if 0.30 <= u <= 0.46 and 0.18 <= v <= 0.82:
        return (255, 255, 255, 255)
    if 0.66 <= u <= 0.80 and 0.18 <= v <= 0.62:
        return (255, 210, 40, 255)
    if 0.66 <= u <= 0.80 and 0.70 <= v <= 0.82:
        return (255, 210, 40, 255)
    shade = int(150 + 80 * (1 - v))
    return (20, 50, shade, 255)


def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(size):
            red, green, blue, alpha = pixel(size, x, y)
            row += bytes((blue, green, red, alpha))
        rows.append(row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        bits = bytearray(mask_stride)
        for x in range(size):
            if pixel(size, x, y)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + bytes(mask)


def main(path):
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "ui_win32/Tarvex.ico")
