#!/usr/bin/python3
"""Running the icon generator again gives exactly the committed files.
    tst_icon_regen.py RESOURCES_DIR"""

import os
import subprocess
import sys
import tempfile
import unittest

FILES = ["orbel.ico", "win/group3.bin"] + [f"win/icon{i}.bin" for i in range(1, 10)]


class Regenerate(unittest.TestCase):
    def test_outputs_match_committed_files(self):
        src = sys.argv[1]
        with tempfile.TemporaryDirectory() as out:
            subprocess.run(["/usr/bin/python3", os.path.join(src, "icon-art.py"), out], check=True, timeout=50)
            made = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
            self.assertEqual(made, sorted(FILES))
            for name in FILES:
                with self.subTest(file=name), open(os.path.join(out, name), "rb") as a, \
                        open(os.path.join(src, name), "rb") as b:
                    self.assertTrue(a.read() == b.read(), f"{name} differs: run resources/icon-art.py")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
