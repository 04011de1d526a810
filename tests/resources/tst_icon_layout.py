#!/usr/bin/python3
"""The icon file's byte layout: header, directory, bitmaps with their masks, the PNG.
    tst_icon_layout.py orbel.ico"""

import struct
import sys
import unittest

import icofile

BYTES = [1128, 2440, 4264, 9640, 16936, 21640, 38056, 67624, 42891]


class IconLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(sys.argv[1], "rb") as f:
            cls.data = f.read()
        cls.header, cls.entries, cls.images = icofile.read_ico(cls.data)

    def test_header_and_directory(self):
        self.assertEqual(len(self.data), 204769)
        self.assertEqual(self.header, (0, 1, 9))
        offset = 150
        for e, size, count in zip(self.entries, icofile.ORDER, BYTES, strict=True):
            with self.subTest(size=size):
                self.assertEqual((e.width, e.height), (size % 256, size % 256))
                self.assertEqual((e.colours, e.reserved, e.planes, e.bpp), (0, 0, 1, 32))
                self.assertEqual((e.size, e.offset), (count, offset))
                offset += count
        self.assertEqual(offset, len(self.data), "the last image ends the file")

    def test_bitmaps(self):
        for size, image in zip(icofile.ORDER[:-1], self.images):
            with self.subTest(size=size):
                fields = struct.unpack_from("<IiiHHIIiiII", image, 0)
                self.assertEqual(fields, (40, size, 2 * size, 1, 32, 0, size * size * 4, 0, 0, 0, 0))
                stride = (size + 31) // 32 * 4
                self.assertEqual(len(image), 40 + size * size * 4 + size * stride)
                mask = image[40 + size * size * 4:]
                for y in range(size):  # both bottom row first
                    colour = image[40 + y * size * 4:40 + (y + 1) * size * 4]
                    bits = int.from_bytes(mask[y * stride:(y + 1) * stride], "big")
                    want = 0
                    for x in range(size):
                        if colour[4 * x + 3] == 0:
                            want |= 1 << (stride * 8 - 1 - x)
                    self.assertEqual(bits, want, f"mask row {y} (from the bottom)")
                alphas = {image[40 + 4 * k + 3] for k in range(size * size)}
                self.assertTrue({0, 255} <= alphas, "opaque and transparent parts")
                self.assertTrue(alphas - {0, 255}, "anti-aliased edges")

    def test_png(self):
        image = self.images[-1]
        self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
        chunks = icofile.png_chunks(image)
        self.assertEqual(chunks[0][0], b"IHDR")
        self.assertEqual(struct.unpack(">IIBBBBB", chunks[0][1]), (256, 256, 8, 6, 0, 0, 0))
        self.assertEqual(chunks[-1][:2], (b"IEND", b""))
        for kind, _, crc_ok in chunks:
            self.assertTrue(crc_ok, kind)
            critical = not kind[0] & 0x20
            self.assertTrue(not critical or kind in (b"IHDR", b"IDAT", b"IEND"), kind)
        w, h, rows = icofile.png_rgba(image)
        self.assertEqual((w, h, len(rows)), (256, 256, 256))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
