"""The figures a run prints: medians with min-max per contender and metric, and the ratios."""

import os
import statistics

from procfs import loadavg
from rounds import CPU_WINDOW, MEMORY_AT, SETTLE

# The report's rows, in order: the contenders' keys and their labels.
ROWS = (("orbel", "(a) orbel"), ("chromium", "(b) chromium --app"), ("gstreamer", "(c) gstreamer"))
RATIOS = (("chromium", "(a)/(b) chromium"), ("gstreamer", "(a)/(c) gstreamer"))

METRICS = (("first_pixels", "first camera pixels", " s"), ("cpu", "CPU per 10 s streaming", " s"),
           ("camera_cpu", "  of it the fake camera", " s"), ("pss", "PSS after 5 s", " MiB"),
           ("rss", "RSS after 5 s", " MiB"))


def fmt(v, unit, with_unit=True):
    text = "%.0f" % v if unit == " MiB" else "%.2f" % v
    return text + unit if with_unit else text


def summary(values):
    return statistics.median(values), min(values), max(values)


def _row(label, name, values, unit):
    md, lo, hi = summary(values)
    print("%-20s %-24s %s (%s-%s)  n=%d" % (label, name, fmt(md, unit), fmt(lo, unit, False),
                                             fmt(hi, unit, False), len(values)))
    return md


def report(results, errors, failed, rounds):
    med = {}
    print()
    print("first camera pixels: from process start until the window's centre shows the clip;")
    print("CPU: user+system seconds of the whole process tree over %.0f s, from %.0f s after the first pixels;"
          % (CPU_WINDOW, SETTLE))
    print("PSS/RSS: summed over the tree %.0f s after the first pixels. %d cores, load average %s."
          % (MEMORY_AT, os.cpu_count(), loadavg()))
    print()
    print("%-20s %-24s %s" % ("contender", "metric", "median (min-max) over rounds"))
    for key, label in ROWS:
        rs = results.get(key) or []
        if not rs:
            why = failed.get(key) or errors.get(key) or "not run"
            print("%-20s %s" % (label, "FAILED: " + why.splitlines()[0]))
            continue
        for m, name, unit in METRICS:
            if m == "camera_cpu" and key == "gstreamer":
                continue  # it reads the frames itself, in the one process
            med[(key, m)] = _row(label, name, [r[m] for r in rs], unit)
        if key in errors:
            print("%-20s %d of %d rounds failed: %s" % ("", rounds - len(rs), rounds, errors[key].splitlines()[0]))
    rs = results.get("orbel-idle") or []
    if rs:
        med[("orbel-idle", "cpu")] = _row("(a) orbel, no camera", "CPU per 10 s idle", [r["cpu"] for r in rs], " s")
    elif "orbel-idle" in errors:
        print("%-20s FAILED: %s" % ("(a) orbel, no camera", errors["orbel-idle"].splitlines()[0]))

    def ratio(m, other):
        a, b = med.get(("orbel", m)), med.get((other, m))
        return "%.2f" % (a / b) if a is not None and b else "n/a"

    print()
    for other, label in RATIOS:
        print("%-20s %s" % (label, "  ".join("%s=%s" % (m, ratio(m, other)) for m, _, _ in METRICS
                                             if m != "camera_cpu" or other == "chromium")))
    a = [r["cpu"] - r["camera_cpu"] for r in results.get("orbel") or []]
    b = [r["cpu"] - r["camera_cpu"] for r in results.get("chromium") or []]
    if a and b and statistics.median(b) > 0:
        print("%-20s cpu without the fake camera=%.2f (%.2f s vs %.2f s)"
              % ("(a)/(b) chromium", statistics.median(a) / statistics.median(b),
                 statistics.median(a), statistics.median(b)))
    print("ratios to chromium: cpu=%s pss=%s first_pixels=%s"
          % (ratio("cpu", "chromium"), ratio("pss", "chromium"), ratio("first_pixels", "chromium")))
