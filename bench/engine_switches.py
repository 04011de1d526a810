"""The Chromium switches Orbel builds in, read from platform/qt/engine-switches.txt."""

import os

from common import BenchError


def engine_switches(repo):
    """The list's switches in order: one a line, blank lines and # comments left out."""
    path = os.path.join(repo, "platform", "qt", "engine-switches.txt")
    try:
        with open(path) as f:
            lines = [l.strip() for l in f]
    except OSError as e:
        raise BenchError("cannot read %s: %s" % (path, e))
    return [l for l in lines if l and not l.startswith("#")]


if __name__ == "__main__":
    # For shell scripts: the switches on one line, for QTWEBENGINE_CHROMIUM_FLAGS.
    import sys

    try:
        print(" ".join(engine_switches(sys.argv[1] if len(sys.argv) > 1 else ".")))
    except BenchError as e:
        print("engine_switches: %s" % e, file=sys.stderr)
        sys.exit(1)
