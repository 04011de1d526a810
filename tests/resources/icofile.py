"""Reading the icon file and its images, for the resource tests."""

import struct
import zlib

ORDER = [16, 24, 32, 48, 64, 72, 96, 128, 256]


class Entry:
    def __init__(self, raw):
        (self.width, self.height, self.colours, self.reserved,
         self.planes, self.bpp, self.size, self.offset) = struct.unpack("<BBBBHHII", raw)


def read_ico(data):
    """(header triple, [Entry], [image bytes]) without judging anything."""
    header = struct.unpack_from("<HHH", data, 0)
    entries = [Entry(data[6 + 16 * k:22 + 16 * k]) for k in range(header[2])]
    images = [data[e.offset:e.offset + e.size] for e in entries]
    return header, entries, images


def png_chunks(data):
    """[(type, payload, crc ok)] after the signature."""
    out, p = [], 8
    while p + 12 <= len(data):
        n, = struct.unpack_from(">I", data, p)
        kind = data[p + 4:p + 8]
        payload = data[p + 8:p + 8 + n]
        crc, = struct.unpack_from(">I", data, p + 8 + n)
        out.append((kind, payload, zlib.crc32(kind + payload) == crc))
        p += 12 + n
    if p != len(data):
        raise ValueError(f"PNG chunks end at {p}, file at {len(data)}")
    return out


def png_rgba(data):
    """Top-down rows of RGBA bytes of an 8-bit RGBA, non-interlaced PNG."""
    chunks = png_chunks(data)
    w, h = struct.unpack(">II", chunks[0][1][:8])
    raw = zlib.decompress(b"".join(p for k, p, _ in chunks if k == b"IDAT"))
    stride = w * 4
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
            elif f != 0:
                raise ValueError(f"PNG row {y}: filter {f}")
        rows.append(bytes(line))
        prev = line
    return w, h, rows


def bitmap_bgra(image):
    """Top-down rows of BGRA bytes of a 32-bit icon bitmap."""
    w, h2 = struct.unpack_from("<ii", image, 4)
    h = h2 // 2
    rows = [image[40 + y * w * 4:40 + (y + 1) * w * 4] for y in range(h)]
    return w, h, rows[::-1]


def bgra_top_down(image):
    """The image's pixels as Windows hands them out: BGRA, top row first."""
    if image[:8] == b"\x89PNG\r\n\x1a\n":
        _, _, rows = png_rgba(image)
        out = bytearray()
        for row in rows:
            for i in range(0, len(row), 4):
                r, g, b, a = row[i:i + 4]
                out += bytes((b, g, r, a))
        return bytes(out)
    return b"".join(bitmap_bgra(image)[2])


def fnv1a(data):
    h = 2166136261
    for c in data:
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h
