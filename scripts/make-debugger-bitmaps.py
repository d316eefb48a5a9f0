#!/usr/bin/env python3
"""Draws the disassembly's two bitmaps, both on magenta (255, 0, 255), the
transparent key: the PC marker (ui_win32/debugger/PcArrow.bmp, bitmap 102),
13 x 13, a yellow arrow pointing right with a black outline, and the
breakpoint (ui_win32/debugger/Breakpoint.bmp, bitmap 103), 15 x 15, a filled
dark-red disc."""
import os
import struct
import sys

MAGENTA = (255, 0, 255)
YELLOW = (255, 255, 0)
BLACK = (0, 0, 0)
DARK_RED = (128, 0, 0)


def arrow():
    size = 13
    middle = size // 2
    inside = set()
    # The shaft, then the head: a triangle whose tip is at the right edge.
    for y in range(middle - 2, middle + 3):
        for x in range(1, 7):
            inside.add((x, y))
    for x in range(6, 12):
        half = 11 - x
        for y in range(middle - half, middle + half + 1):
            inside.add((x, y))
    pixels = {}
    for y in range(size):
        for x in range(size):
            if (x, y) in inside:
                edge = any((x + dx, y + dy) not in inside for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                pixels[(x, y)] = BLACK if edge else YELLOW
            else:
                pixels[(x, y)] = MAGENTA
    return size, size, pixels


def disc():
    size = 15
    centre = (size - 1) / 2
    pixels = {}
    for y in range(size):
        for x in range(size):
            inside = (x - centre) ** 2 + (y - centre) ** 2 <= 6.5 ** 2
            pixels[(x, y)] = DARK_RED if inside else MAGENTA
    return size, size, pixels


def bmp(width, height, pixels):
    stride = (width * 3 + 3) & ~3
    rows = []
    # Bottom-up, blue green red, each row padded to four bytes.
    for y in reversed(range(height)):
        row = b"".join(bytes((pixels[(x, y)][2], pixels[(x, y)][1], pixels[(x, y)][0])) for x in range(width))
        rows.append(row + b"\0" * (stride - len(row)))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return header + info + data


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "ui_win32", "debugger")
    for name, image in (("PcArrow.bmp", arrow()), ("Breakpoint.bmp", disc())):
        with open(os.path.join(folder, name), "wb") as output:
            output.write(bmp(*image))


if __name__ == "__main__":
    main()
