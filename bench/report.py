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
           ("rss", "RSS after 5 s", " MiB"), ("own", "own pages after 5 s", " MiB"))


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


def _render(rs):
    """The CPU without the fake camera's service, per round."""
    return [r["cpu"] - r["camera_cpu"] for r in rs]


def report(results, errors, failed, rounds, options=()):
    med = {}
    print()
    print("first camera pixels: from process start until the window's centre shows the clip;")
    print("CPU: user+system seconds of the whole process tree over %.0f s, from %.0f s after the first pixels;"
          % (CPU_WINDOW, SETTLE))
    print("PSS/RSS: summed over the tree %.0f s after the first pixels. %d cores, load average %s."
          % (MEMORY_AT, os.cpu_count(), loadavg()))
    print()
    print("%-20s %-24s %s" % ("contender", "metric", "median (min-max) over rounds"))
    for key, label in list(ROWS) + [(o, "  --with " + o) for o in options]:
        rs = results.get(key) or []
        if not rs:
            why = failed.get(key) or errors.get(key) or "not run"
            print("%-20s %s" % (label, "FAILED: " + why.splitlines()[0]))
            continue
        for m, name, unit in METRICS:
            if m == "camera_cpu" and key == "gstreamer":
                continue  # it reads the frames itself, in the one process
            if not all(m in r for r in rs):
                continue  # own pages need root
            med[(key, m)] = _row(label, name, [r[m] for r in rs], unit)
        if key != "gstreamer":
            med[(key, "render_cpu")] = statistics.median(_render(rs))
        if key in errors:
            print("%-20s %d of %d rounds failed: %s" % ("", rounds - len(rs), rounds, errors[key].splitlines()[0]))
    for key, label in [("orbel", "(a) orbel")] + [(o, "  --with " + o) for o in options]:
        idle = key + "-idle"
        rs = results.get(idle) or []
        if rs:
            med[(idle, "cpu")] = _row(label + ", no camera", "CPU per 10 s idle", [r["cpu"] for r in rs], " s")
        elif idle in errors:
            print("%-20s FAILED: %s" % (label + ", no camera", errors[idle].splitlines()[0]))
    _mappings(results, ["orbel", "chromium"] + list(options))

    def ratio(m, other, key="orbel"):
        a, b = med.get((key, m)), med.get((other, m))
        return "%.2f" % (a / b) if a is not None and b else "n/a"

    print()
    for other, label in RATIOS:
        print("%-20s %s" % (label, "  ".join("%s=%s" % (m, ratio(m, other)) for m, _, _ in METRICS
                                             if m != "camera_cpu" or other == "chromium")))
    a, b = med.get(("orbel", "render_cpu")), med.get(("chromium", "render_cpu"))
    if a is not None and b:
        print("%-20s cpu without the fake camera=%.2f (%.2f s vs %.2f s)" % ("(a)/(b) chromium", a / b, a, b))
    if options:
        print()
        cols = ("cpu", "render_cpu", "pss", "own", "first_pixels")
        print("%-28s" % "ratios to chromium" + "".join("%14s" % m for m in cols))
        for key in ["orbel"] + list(options):
            print("%-28s" % key + "".join("%14s" % ratio(m, "chromium", key) for m in cols))
    print("ratios to chromium: cpu=%s pss=%s first_pixels=%s render_cpu=%s"
          % (ratio("cpu", "chromium"), ratio("pss", "chromium"), ratio("first_pixels", "chromium"),
             ratio("render_cpu", "chromium")))


def _mappings(results, keys):
    """Median PSS by mapping kind (engine, Qt, GL driver, ...) per contender."""
    rows = [(k, results.get(k) or []) for k in keys]
    rows = [(k, rs) for k, rs in rows if rs and all("pss_by_mapping" in r for r in rs)]
    if not rows:
        return
    kinds = sorted({kind for _, rs in rows for r in rs for kind in r["pss_by_mapping"]})
    print()
    print("PSS MiB by mapping (median over rounds; per process in the logs' .mappings files)")
    print("%-24s" % "contender" + "".join("%16s" % k for k in kinds))
    for key, rs in rows:
        print("%-24s" % key + "".join("%16.0f" % statistics.median(r["pss_by_mapping"].get(k, 0.0) for r in rs)
                                      for k in kinds))
