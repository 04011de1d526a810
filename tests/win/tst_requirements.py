#!/usr/bin/python3
"""orbel.exe under Wine, where no WebView2 runtime exists: the start-up offers the
runtime in the "Missing Requirements" question; a helper answers it as a user would.
    tst_requirements.py ORBEL.exe ANSWER_BOX.exe     (inside wine-session.sh run)"""

import subprocess
import sys
import unittest

QUESTION = ("question Missing Requirements|The WebView2 runtime is required to run this application. "
            "It is missing or too old.  Would you like to download and install it now?|&Yes,&No")


def start(orbel, answer_box, answer):
    """(orbel's status, its stderr, the helper's report lines)."""
    program = subprocess.Popen(["wine", orbel], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        helper = subprocess.run(["wine", answer_box, answer], stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=120)
        _, err = program.communicate(timeout=60)
    finally:
        if program.poll() is None:
            program.kill()
    return program.returncode, err, helper.stdout.splitlines()


class MissingRuntime(unittest.TestCase):
    def test_answers(self):
        orbel, answer_box = sys.argv[1], sys.argv[2]
        # No: no window, the error line, status 0. Yes: the download fails
        # offline, its error box shows, and the outcome is the same.
        cases = [
            ("no", [QUESTION]),
            ("yes", [QUESTION, "error Error|Error downloading the WebView2 runtime installer: "]),
        ]
        for answer, boxes in cases:
            with self.subTest(answer=answer):
                status, err, report = start(orbel, answer_box, answer)
                self.assertEqual(len(report), len(boxes), report)
                for got, want in zip(report, boxes):
                    self.assertTrue(got.startswith(want), f"{got!r} does not start with {want!r}")
                self.assertNotIn("window", report)
                self.assertEqual(err, "Error: WebView2 runtime not installed\n")
                self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
