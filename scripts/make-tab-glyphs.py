#!/usr/bin/env python3
"""Draws the tab strip's close glyphs, 8 x 7 24-bit bitmaps: a dark grey
(85, 85, 85) X (ui_win32/debugger/TabCloseDark.bmp, bitmap 108) and a light
grey (192, 192, 192) X (ui_win32/debugger/TabCloseLight.bmp, bitmap 107),
both on the strip's background (247, 243, 233)."""
import struct
import sys

WIDTH = 8
HEIGHT = 7
BACKGROUND = (247, 243, 233)


def inside(x, y):
    # Two strokes two pixels wide, crossing in the middle row.
    return x in (y, y + 1) or x in (WIDTH - 2 - y, WIDTH - 1 - y)


def bitmap(colour):
    stride = (WIDTH * 3 + 3) & ~3
    rows = []
    # Rows bottom-up, pixels as blue, green, red.
    for y in reversed(range(HEIGHT)):
        row = b""
        for x in range(WIDTH):
            r, g, b = colour if inside(x, y) else BACKGROUND
            row += bytes((b, g, r))
        rows.append(row + b"\0" * (stride - len(row)))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "ui_win32/debugger"
    with open(folder + "/TabCloseDark.bmp", "wb") as output:
        output.write(bitmap((85, 85, 85)))
    with open(folder + "/TabCloseLight.bmp", "wb") as output:
        output.write(bitmap((192, 192, 192)))


if __name__ == "__main__":
    main()
