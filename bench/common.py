"""What every part of the bench shares: its one error type, its log and its clock."""

import sys
import time


class BenchError(Exception):
    pass


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def sleep_until(t):
    d = t - time.monotonic()
    if d > 0:
        time.sleep(d)
