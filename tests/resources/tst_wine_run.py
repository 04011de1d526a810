#!/usr/bin/python3
"""What Windows reads from orbel.exe's resources, under Wine: a helper program loads
icon group 3 at 16 and 256 pixels and the version block from the file.
    tst_wine_run.py RESOURCE_READER.exe ORBEL.exe RESOURCES_DIR     (inside wine-session.sh run)"""

import os
import subprocess
import sys
import unittest

import icofile


class UnderWine(unittest.TestCase):
    def test_icon_group_and_version(self):
        reader, exe, src = sys.argv[1:4]
        run = subprocess.run(["wine", reader, exe], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=60)
        out = run.stdout.splitlines()
        with open(os.path.join(src, "orbel.ico"), "rb") as f:
            _, _, images = icofile.read_ico(f.read())
        # The pixels Windows hands out must be those of the matching image, not a scaled neighbour.
        want = [
            f"icon 16 16x16 {icofile.fnv1a(icofile.bgra_top_down(images[0])):08x}",
            f"icon 256 256x256 {icofile.fnv1a(icofile.bgra_top_down(images[-1])):08x}",
            "file-version 1.0.0.0",
            "product-version 0.0.0.0",
            "ProductVersion 1.0.0",
        ]
        self.assertEqual(out, want, run.stderr)
        self.assertEqual(run.returncode, 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
