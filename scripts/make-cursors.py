#!/usr/bin/env python3
"""Draws the save-icon preview's cursors: an open hand (ui_win32/HandOpen.cur,
cursor 115) and a closed, gripping hand (ui_win32/HandClosed.cur, cursor
116), 32 x 32 monochrome, white with a black outline."""
import struct
import sys

SIZE = 32


def hand(closed):
    # The filled shape: a palm and four fingers (short when closed) and a
    # thumb on the left.
    inside = set()
    palm_top = 14 if not closed else 12
    for y in range(palm_top, 27):
        for x in range(8, 24):
            inside.add((x, y))
    finger_top = 4 if not closed else 9
    for finger in range(4):
        left = 8 + finger * 4
        for y in range(finger_top + (1 if finger in (0, 3) else 0), palm_top + 1):
            for x in range(left, left + 3):
                inside.add((x, y))
    thumb = [(4, 16), (5, 17), (6, 18), (7, 19)] if not closed else [(6, 17), (7, 18)]
    for tx, ty in thumb:
        for dx in range(3):
            for dy in range(3):
                inside.add((tx + dx, ty + dy))
    return inside


def cursor(closed):
    inside = hand(closed)
    xor_rows = []
    and_rows = []
    # Rows bottom-up, as a DIB stores them.
    for y in reversed(range(SIZE)):
        xor_bits = 0
        and_bits = 0
        for x in range(SIZE):
            bit = 1 << (31 - x)
            if (x, y) in inside:
                edge = any((x + dx, y + dy) not in inside for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                if not edge:
                    xor_bits |= bit
            else:
                and_bits |= bit
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    bitmap = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    bitmap += struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    bitmap += b"".join(xor_rows) + b"".join(and_rows)
    hotspot = (16, 16)
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, hotspot[0], hotspot[1], len(bitmap), 22)
    return header + entry + bitmap


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "ui_win32"
    with open(folder + "/HandOpen.cur", "wb") as output:
        output.write(cursor(False))
    with open(folder + "/HandClosed.cur", "wb") as output:
        output.write(cursor(True))


if __name__ == "__main__":
    main()
