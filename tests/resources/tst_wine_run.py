#!/usr/bin/python3
"""Runs the cross-built Windows program under Wine in a fresh prefix: the system finds
icon group 3 at 16 and 256 pixels and reads the version block.
    tst_wine_run.py PROGRAM.exe RESOURCES_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import icofile


def wine_env(prefix):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    # A console program: no display needed, and none of the caller's is touched.
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


PREFIX_ENV = {}


def boot(env):
    """None when Wine boots the prefix, else why not."""
    if not shutil.which("wine") or not shutil.which("wineserver"):
        return "wine is not installed (Debian: wine, wine64)"
    try:
        run = subprocess.run(["wine", "wineboot", "--init"], env=env, capture_output=True, text=True, timeout=50)
    except subprocess.TimeoutExpired:
        return "wineboot did not finish within 50 s"
    if run.returncode != 0:
        return f"wineboot failed ({run.returncode}): {run.stderr.strip()[-300:]}"
    return None


class UnderWine(unittest.TestCase):
    def test_icon_group_and_version(self):
        exe, src = sys.argv[1], sys.argv[2]
        run = subprocess.run(["wine", exe], env=PREFIX_ENV, capture_output=True, text=True, timeout=40)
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


def main():
    tmp = tempfile.mkdtemp(prefix="orbel-wine.")
    PREFIX_ENV.update(wine_env(os.path.join(tmp, "prefix")))
    try:
        why = boot(PREFIX_ENV)
        if why:
            print(f"SKIP: Wine cannot start: {why}")
            return 77
        result = unittest.main(argv=sys.argv[:1], exit=False).result
        return 0 if result.wasSuccessful() else 1
    finally:
        if shutil.which("wineserver"):
            subprocess.run(["wineserver", "-k"], env=PREFIX_ENV, capture_output=True, timeout=20, check=False)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
