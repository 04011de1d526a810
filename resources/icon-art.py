#!/usr/bin/python3
"""Draws the Orbel icon and writes it as an icon file plus the raw Windows icon resources.

    icon-art.py [OUT_DIR]      (default: the folder of this script)

Writes OUT_DIR/orbel.ico and OUT_DIR/win/icon1.bin .. icon9.bin (RT_ICON images,
largest first) and OUT_DIR/win/group3.bin (the RT_GROUP_ICON directory). The
resource compiler numbers ICON statements in file order, so the group and its
images are written here and included as raw resources by orbel.rc.

Pure Python and zlib, no randomness, no clocks: the same bytes on every run.
The outputs are committed; a test runs this script and compares.
"""

import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------
# The artwork, in canvas units (0..1, y down). Later layers paint over earlier
# ones; a colour of None clears to transparent.

DARK = (16, 78, 70)      # the teal-green of the square and the camera
LENS_OUTER = (46, 150, 122)
LENS_INNER = (120, 214, 178)

# (shape, params, colour)
#   rrect: centre x, centre y, half width, half height, corner radius
#   circle: centre x, centre y, radius
ART = [
    ("rrect", (0.5, 0.5, 0.47, 0.47, 0.19), DARK),          # the square
    ("circle", (0.5, 0.5, 0.385), None),                    # the window in it
    ("rrect", (0.5, 0.665, 0.03, 0.06, 0.0), DARK),         # neck of the stand
    ("rrect", (0.5, 0.715, 0.125, 0.026, 0.026), DARK),     # foot of the stand
    ("rrect", (0.5, 0.455, 0.215, 0.16, 0.065), DARK),      # camera body
    ("circle", (0.5, 0.455, 0.115), LENS_OUTER),            # lens ring
    ("circle", (0.5, 0.455, 0.07), LENS_INNER),             # lens glass
    ("circle", (0.468, 0.423, 0.024), None),                # highlight
]

SIZES = [16, 24, 32, 48, 64, 72, 96, 128, 256]   # icon file order; the last one is PNG
PNG_BYTES = 42891                                # the 256 image's fixed length
SUPERSAMPLE = 8                                  # per axis, on edge pixels only


def sdf(shape, p, x, y):
    """Signed distance to the shape's outline, negative inside."""
    if shape == "circle":
        cx, cy, r = p
        dx, dy = x - cx, y - cy
        return math.sqrt(dx * dx + dy * dy) - r
    cx, cy, hw, hh, r = p
    qx = abs(x - cx) - (hw - r)
    qy = abs(y - cy) - (hh - r)
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return math.sqrt(ox * ox + oy * oy) + min(max(qx, qy), 0.0) - r


def sample(x, y):
    """Colour at one point: an RGB triple, or None where transparent."""
    colour = None
    for shape, p, c in ART:
        if sdf(shape, p, x, y) < 0.0:
            colour = c
    return colour


def render(size):
    """Straight-alpha RGBA rows, top row first, each a list of (r, g, b, a)."""
    px = 1.0 / size
    edge = px * 0.75  # beyond this no outline crosses the pixel
    n = SUPERSAMPLE
    offsets = [(i + 0.5) / n for i in range(n)]
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            cx, cy = (i + 0.5) * px, (j + 0.5) * px
            near = min(abs(sdf(s, p, cx, cy)) for s, p, _ in ART) < edge
            if not near:
                c = sample(cx, cy)
                row.append((0, 0, 0, 0) if c is None else (c[0], c[1], c[2], 255))
                continue
            cov = 0
            sr = sg = sb = 0
            for oy in offsets:
                y = (j + oy) * px
                for ox in offsets:
                    c = sample((i + ox) * px, y)
                    if c is not None:
                        cov += 1
                        sr += c[0]
                        sg += c[1]
                        sb += c[2]
            a = (cov * 255 + n * n // 2) // (n * n)
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(((sr + cov // 2) // cov, (sg + cov // 2) // cov,
                            (sb + cov // 2) // cov, a))
        rows.append(row)
    return rows


def icon_bitmap(rows):
    """BITMAPINFOHEADER + BGRA bottom-up + 1-bit mask bottom-up (1 = transparent)."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for i, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[i >> 3] |= 0x80 >> (i & 7)
        mask += line
    return header + bytes(colour) + bytes(mask)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(rows, length):
    """8-bit RGBA, not interlaced, filled out to exactly `length` bytes."""
    size = len(rows)
    raw = bytearray()
    prev = bytes(size * 4)
    for row in rows:
        line = bytes(v for px in row for v in px)
        # Up filter: the flat areas repeat from row to row.
        raw.append(2)
        raw += bytes((line[k] - prev[k]) & 0xFF for k in range(len(line)))
        prev = line
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    head = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    tail = png_chunk(b"IEND", b"")
    room = length - len(head) - len(tail)
    if room == 0:
        return head + tail
    if room < 12:
        raise SystemExit(f"icon-art: PNG is {-room} bytes too long for {length}")
    # A private ancillary chunk that decoders skip keeps the length fixed.
    return head + png_chunk(b"orPd", bytes(room - 12)) + tail


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    images = []
    for size in SIZES:
        rows = render(size)
        images.append(png(rows, PNG_BYTES) if size == 256 else icon_bitmap(rows))

    entries = bytearray()
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        dim = size & 0xFF  # 256 is recorded as 0
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    ico = struct.pack("<HHH", 0, 1, len(images)) + bytes(entries) + b"".join(images)

    # Resource group 3: ids 1..9 from the largest image to the smallest.
    group = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    win = os.path.join(out, "win")
    os.makedirs(win, exist_ok=True)
    for rid, (size, data) in enumerate(reversed(list(zip(SIZES, images))), start=1):
        dim = size & 0xFF
        group += struct.pack("<BBBBHHIH", dim, dim, 0, 0, 1, 32, len(data), rid)
        with open(os.path.join(win, f"icon{rid}.bin"), "wb") as f:
            f.write(data)
    with open(os.path.join(win, "group3.bin"), "wb") as f:
        f.write(bytes(group))
    with open(os.path.join(out, "orbel.ico"), "wb") as f:
        f.write(ico)


if __name__ == "__main__":
    main()
