"""The 24-bit Windows bitmap files the debugger's glyph scripts write."""
import struct


def bmp(width, height, pixels):
    """A whole .bmp file from pixels[(x, y)] = (red, green, blue), y down."""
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
