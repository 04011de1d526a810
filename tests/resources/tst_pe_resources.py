#!/usr/bin/python3
"""The cross-built orbel.exe read with pefile: a GUI program that needs no DLL but the
system's (the WebView2 loader is loaded at run time), and its resources against the sources.
    tst_pe_resources.py ORBEL.exe RESOURCES_DIR"""

import os
import struct
import sys
import unittest

import icofile

try:
    import pefile
except ImportError:
    print("SKIP: pefile is missing (Debian: python3-pefile)")
    sys.exit(77)

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "ole32.dll", "shell32.dll", "shlwapi.dll",
               "urlmon.dll", "dwmapi.dll", "advapi32.dll", "version.dll"}

STRINGS = [
    ("Comments", "Floating camera window for screen recordings"),
    ("CompanyName", "orbel"),
    ("FileDescription", "Orbel"),
    ("LegalCopyright", "Copyright (c) 2026 the Orbel developers"),
    ("ProductName", "Orbel"),
    ("ProductVersion", "1.0.0"),
]


def version_node(data, off=0):
    """(key, type, value bytes, children) of one VS_VERSIONINFO-style node."""
    length, vlen, kind = struct.unpack_from("<HHH", data, off)
    end = off + length
    p = off + 6
    key_end = p
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[p:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    vbytes = vlen * 2 if kind == 1 else vlen
    value = data[p:p + vbytes]
    p = (p + vbytes + 3) & ~3
    children = []
    while p < end:
        child = version_node(data, p)
        children.append(child[:4])
        p = (p + child[4] + 3) & ~3
    return key, kind, value, children, length


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        exe, cls.src = sys.argv[1], sys.argv[2]
        pe = pefile.PE(exe)
        cls.subsystem = pe.OPTIONAL_HEADER.Subsystem
        cls.imports = sorted(e.dll.decode().lower() for e in pe.DIRECTORY_ENTRY_IMPORT)
        cls.res = {}
        cls.layout = []
        for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            ids = []
            for i in t.directory.entries:
                langs = []
                for lang in i.directory.entries:
                    d = lang.data.struct
                    cls.res[(t.id, i.id, lang.id)] = pe.get_data(d.OffsetToData, d.Size)
                    langs.append(lang.id)
                ids.append((i.id, langs))
            cls.layout.append((t.id, ids))
        with open(os.path.join(cls.src, "orbel.ico"), "rb") as f:
            cls.ico = icofile.read_ico(f.read())

    def test_gui_program_with_system_dlls_only(self):
        self.assertEqual(self.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)
        self.assertEqual([d for d in self.imports if d not in SYSTEM_DLLS], [])

    def test_exactly_the_four_types_ids_and_languages(self):
        self.assertEqual(self.layout, [
            (RT_ICON, [(i, [0]) for i in range(1, 10)]),
            (RT_GROUP_ICON, [(3, [0])]),
            (RT_VERSION, [(1, [0])]),
            (RT_MANIFEST, [(1, [1033])]),
        ])

    def test_icon_group_repeats_the_icon_file_largest_first(self):
        _, entries, images = self.ico
        group = self.res[(RT_GROUP_ICON, 3, 0)]
        self.assertEqual(len(group), 6 + 9 * 14)
        self.assertEqual(struct.unpack_from("<HHH", group), (0, 1, 9))
        for k, (e, image) in enumerate(zip(reversed(entries), reversed(images)), start=1):
            with self.subTest(id=k):
                got = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * (k - 1))
                self.assertEqual(got, (e.width, e.height, e.colours, e.reserved, e.planes, e.bpp, e.size, k))
                self.assertTrue(self.res[(RT_ICON, k, 0)] == image, f"RT_ICON {k} differs from the icon file")
        self.assertEqual(self.res[(RT_ICON, 1, 0)][:8], b"\x89PNG\r\n\x1a\n")

    def test_version_block(self):
        key, _, fixed, children = version_node(self.res[(RT_VERSION, 1, 0)])[:4]
        self.assertEqual(key, "VS_VERSION_INFO")
        self.assertEqual(struct.unpack("<13I", fixed), (
            0xFEEF04BD, 0x00010000,       # signature, structure version 1.0
            0x00010000, 0x00000000,       # file version 1.0.0.0
            0x00000000, 0x00000000,       # product version 0.0.0.0
            0x3F, 0,                      # flags mask, flags
            0x40004, 1, 0,                # VOS_NT_WINDOWS32, VFT_APP, subtype
            0, 0))                        # date
        self.assertEqual([c[0] for c in children], ["StringFileInfo", "VarFileInfo"])
        tables = children[0][3]
        self.assertEqual([t[0] for t in tables], ["000004b0"])
        strings = []
        for name, kind, value, _ in tables[0][3]:
            text = value.decode("utf-16-le")
            self.assertEqual(kind, 1, name)
            self.assertTrue(text.endswith("\0") and not text[:-1].count("\0"), f"{name}: {text!r}")
            strings.append((name, text[:-1]))
        self.assertEqual(strings, STRINGS)
        variables = children[1][3]
        self.assertEqual([(v[0], v[2]) for v in variables], [("Translation", struct.pack("<HH", 0x0000, 0x04B0))])

    def test_manifest_bytes_equal_the_file(self):
        with open(os.path.join(self.src, "orbel.manifest"), "rb") as f:
            self.assertTrue(self.res[(RT_MANIFEST, 1, 1033)] == f.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
