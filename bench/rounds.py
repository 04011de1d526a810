"""One measured start of a contender: streaming the clip, or idle with no camera."""

import os
import time

import procfs
from common import BenchError, log, sleep_until
from window import screenshot

# Streaming schedule, from the first camera pixels on: the CPU window opens
# after SETTLE (the start-up tail is not streaming), memory is read at MEMORY_AT.
SETTLE = 2.0
MEMORY_AT = 5.0
CPU_WINDOW = 10.0
IDLE_SETTLE = 3.0


def _write(path, header, lines):
    with open(path, "w") as f:
        f.write(header + "\n" + "\n".join(lines) + "\n")


def mapping_totals(by_mapping):
    """{mapping kind: PSS MiB} summed over the processes."""
    out = {}
    for per in by_mapping.values():
        for kind, kib in per.items():
            out[kind] = out.get(kind, 0.0) + kib / 1024.0
    return out


def mapping_table(by_mapping):
    """(header, lines): PSS MiB of each process kind by mapping kind."""
    kinds = [k for k, _ in procfs.MAPPING_KINDS] + ["other files"]
    header = "%-28s" % "process" + "".join("%17s" % k for k in kinds) + "%10s" % "total"
    lines = []
    for proc, per in sorted(by_mapping.items()):
        lines.append("%-28s" % proc[:28] + "".join("%17.1f" % (per.get(k, 0) / 1024.0) for k in kinds)
                     + "%10.1f" % (sum(per.values()) / 1024.0))
    return header, lines


def run_streaming(c, watcher, work, logs, rnd, timeout):
    t0 = c.start(work, os.path.join(logs, "%s-%d.log" % (c.key, rnd)))
    try:
        first, w = watcher.wait_camera(c, t0, t0 + timeout)
        t_fp = time.monotonic()
        sleep_until(t_fp + SETTLE)
        c.check_alive("while streaming")
        before, t_a = procfs.cpu_snapshot(c.proc.pid), time.monotonic()
        threads_before = procfs.capture_thread_ticks(before)
        sleep_until(t_fp + MEMORY_AT)
        pss, rss, per_process = procfs.memory(c.proc.pid)
        sharers = procfs.pss_sharers(c.proc.pid)
        _write(os.path.join(logs, "%s-%d.memory" % (c.key, rnd)), "     pid  PSS MiB  RSS MiB  command",
               per_process)
        own = procfs.own_pages(c.proc.pid)
        by_mapping = procfs.pss_by_mapping(c.proc.pid)
        _write(os.path.join(logs, "%s-%d.mappings" % (c.key, rnd)), *mapping_table(by_mapping))
        sleep_until(t_a + CPU_WINDOW)
        after, t_b = procfs.cpu_snapshot(c.proc.pid), time.monotonic()
        threads_after = procfs.capture_thread_ticks(after)
        c.check_alive("while streaming")
        scale = CPU_WINDOW / (t_b - t_a)
        cpu = procfs.cpu_seconds(before, after) * scale
        lines, capture = procfs.cpu_lines(before, after, threads_before, threads_after)
        _write(os.path.join(logs, "%s-%d.cpu" % (c.key, rnd)), "     pid  CPU s    command", lines)
        for path, names in sorted(sharers.items()):
            log("bench: note: %s of %s is also mapped by %d processes outside this run (%s): "
                "its PSS is lower for that" % (os.path.basename(path), c.label, len(names),
                                                ", ".join(sorted(set(names))[:4])))
        still = watcher.shows_camera(w)
        if rnd == 1:
            screenshot(os.path.join(logs, "%s.png" % c.key))
        if not still:
            log("bench: warning: %s no longer shows camera pixels at the end of round %d" % (c.label, rnd))
        return {"first_pixels": first, "cpu": cpu, "camera_cpu": capture * scale, "pss": pss, "rss": rss,
                "pss_by_mapping": mapping_totals(by_mapping), **({"own": own} if own is not None else {})}
    except BenchError:
        screenshot(os.path.join(logs, "%s-%d-failed.png" % (c.key, rnd)))
        raise
    finally:
        c.stop()


def run_idle(c, watcher, work, logs, rnd, timeout):
    t0 = c.start(work, os.path.join(logs, "%s-%d.log" % (c.key, rnd)))
    try:
        w = watcher.wait_window(c, t0 + timeout)
        sleep_until(time.monotonic() + IDLE_SETTLE)
        c.check_alive("while idle")
        before, t_a = procfs.cpu_snapshot(c.proc.pid), time.monotonic()
        sleep_until(t_a + CPU_WINDOW)
        after, t_b = procfs.cpu_snapshot(c.proc.pid), time.monotonic()
        c.check_alive("while idle")
        _write(os.path.join(logs, "%s-%d.cpu" % (c.key, rnd)), "     pid  CPU s    command",
               procfs.cpu_lines(before, after)[0])
        if watcher.shows_camera(w):
            log("bench: warning: %s shows camera pixels with no camera" % c.label)
        if rnd == 1:
            screenshot(os.path.join(logs, "%s.png" % c.key))
        return {"cpu": procfs.cpu_seconds(before, after) * CPU_WINDOW / (t_b - t_a)}
    finally:
        c.stop()
