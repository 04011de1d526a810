#!/usr/bin/python3
"""Orbel against the alternatives: (a) Orbel, (b) Chromium's 220x220 app window
showing the same page, (c) a GStreamer pipeline drawing the clip into a
220x220 window. All three take the same 1280x720, 30 fps clip. Runs inside a
test desktop (DISPLAY set); see run.sh."""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import xwin

CLK_TCK = os.sysconf("SC_CLK_TCK")
WIDTH, HEIGHT, FPS, SECONDS = 1280, 720, 30, 4
FRAME_BYTES = WIDTH * HEIGHT * 3 // 2

# Streaming schedule, from the first camera pixels on: the CPU window opens
# after SETTLE (the start-up tail is not streaming), memory is read at MEMORY_AT.
SETTLE = 2.0
MEMORY_AT = 5.0
CPU_WINDOW = 10.0
IDLE_SETTLE = 3.0


class BenchError(Exception):
    pass


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- the clip

def make_clip(cache):
    """The shared clip (made once): a moving SMPTE pattern as a 4:2:0 y4m for
    the browsers, and the same frames as raw files, which multifilesrc can loop
    without the y4m parser that Debian's base plugins lack."""
    os.makedirs(cache, exist_ok=True)
    name = "clip-%dx%d-%dfps-%ds" % (WIDTH, HEIGHT, FPS, SECONDS)
    y4m = os.path.join(cache, name + ".y4m")
    frames = os.path.join(cache, name + ".frames")
    if not os.path.exists(y4m):
        log("bench: making the clip %s" % y4m)
        part = y4m + ".part"
        cmd = ["gst-launch-1.0", "-q", "videotestsrc", "pattern=smpte", "horizontal-speed=8",
               "num-buffers=%d" % (FPS * SECONDS), "!",
               "video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1" % (WIDTH, HEIGHT, FPS),
               "!", "y4menc", "!", "filesink", "location=" + part]
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
        if r.returncode != 0 or not os.path.exists(part):
            raise BenchError("could not make the clip with GStreamer:\n" + r.stderr.decode(errors="replace"))
        os.replace(part, y4m)
    done = os.path.join(frames, "complete")
    if not os.path.exists(done):
        shutil.rmtree(frames, ignore_errors=True)
        os.makedirs(frames)
        n = 0
        with open(y4m, "rb") as f:
            header = f.readline()
            if not header.startswith(b"YUV4MPEG2 "):
                raise BenchError("%s is not a y4m file" % y4m)
            while True:
                marker = f.readline()
                if not marker:
                    break
                data = f.read(FRAME_BYTES)
                if not marker.startswith(b"FRAME") or len(data) != FRAME_BYTES:
                    raise BenchError("%s: frame %d is damaged" % (y4m, n))
                with open(os.path.join(frames, "%04d.yuv" % n), "wb") as out:
                    out.write(data)
                n += 1
        if n == 0:
            raise BenchError("%s holds no frames" % y4m)
        open(done, "w").close()
    # Read it once so the first contender doesn't pay for the disk.
    for path in [y4m] + sorted(os.path.join(frames, f) for f in os.listdir(frames)):
        with open(path, "rb") as f:
            while f.read(1 << 22):
                pass
    return y4m, frames


# ---------------------------------------------------------------- /proc

def _stat(pid):
    """(ppid, session, starttime, cpu ticks incl. reaped children) of a process, or None."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            data = f.read()
    except OSError:
        return None
    rest = data[data.rindex(b")") + 2:].split()
    # From field 3 on: state ppid pgrp session ... utime(14) stime(15) cutime(16) cstime(17) ... starttime(22)
    ticks = int(rest[11]) + int(rest[12]) + int(rest[13]) + int(rest[14])
    return int(rest[1]), int(rest[3]), int(rest[19]), ticks


def process_tree(root):
    """{pid: (starttime, ticks)} for root, its descendants and whatever else is
    in the session it leads (a helper that got orphaned stays counted)."""
    info = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            s = _stat(int(entry))
            if s:
                info[int(entry)] = s
    if root not in info:
        return {}
    children = {}
    for pid, (ppid, _, _, _) in info.items():
        children.setdefault(ppid, []).append(pid)
    # A session id can outlive its leader: whatever is in "our" session but
    # older than root belongs to an earlier process that had root's pid.
    born = info[root][2]
    out = {}
    todo = [root] + [pid for pid, s in info.items() if s[1] == root and s[2] >= born]
    while todo:
        pid = todo.pop()
        if pid in out or pid not in info:
            continue
        out[pid] = info[pid][2:]
        todo.extend(children.get(pid, []))
    return out


def cpu_snapshot(root):
    return {(pid, start): ticks for pid, (start, ticks) in process_tree(root).items()}


def cpu_seconds(before, after):
    # A process born inside the window counts in full; one that died inside it
    # counts only through its parent's reaped-children times.
    return sum(t - before.get(k, 0) for k, t in after.items()) / CLK_TCK


CAPTURE_SERVICE = "video_capture.mojom.VideoCaptureService"


CAPTURE_THREAD = b"CaptureThread"


def capture_thread_ticks(before):
    """{(pid, start): ticks} of the capture threads of the processes in a
    snapshot: an engine that runs the capture service in one of its own
    processes reads the camera on such a thread."""
    out = {}
    for pid, start in before:
        total = 0
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tasks:
            try:
                with open("/proc/%d/task/%s/stat" % (pid, tid), "rb") as f:
                    data = f.read()
            except OSError:
                continue
            name = data[data.index(b"(") + 1:data.rindex(b")")]
            if name == CAPTURE_THREAD:
                rest = data[data.rindex(b")") + 2:].split()
                total += int(rest[11]) + int(rest[12])
        out[(pid, start)] = total
    return out


def cpu_lines(before, after, threads_before=None, threads_after=None):
    """One line per process (its CPU seconds in the window and its command), and
    the seconds of the engine's video capture service, which reads the fake
    camera's file and differs between engine versions (where the service runs
    inside another process, the seconds of that process's capture threads)."""
    lines, capture = [], 0.0
    threads_before, threads_after = threads_before or {}, threads_after or {}
    for (pid, start), t in sorted(after.items()):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            cmd = "?"
        secs = (t - before.get((pid, start), 0)) / CLK_TCK
        if CAPTURE_SERVICE in cmd:
            capture += secs
        elif (pid, start) in threads_after:
            capture += (threads_after[(pid, start)] - threads_before.get((pid, start), 0)) / CLK_TCK
        lines.append("%8d %8.2f  %s" % (pid, secs, cmd[:160]))
    return lines, capture


def memory(root):
    """(PSS, RSS) in MiB summed over the tree, and one line per process."""
    pss = rss = 0
    lines = []
    for pid in sorted(process_tree(root)):
        p = r = 0
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        p = int(line.split()[1])
                    elif line.startswith("Rss:"):
                        r = int(line.split()[1])
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        pss, rss = pss + p, rss + r
        lines.append("%8d %8.1f %8.1f  %s" % (pid, p / 1024.0, r / 1024.0, cmd[:160]))
    return pss / 1024.0, rss / 1024.0, lines


def _mapped_files(pid):
    out = set()
    try:
        with open("/proc/%d/maps" % pid) as f:
            for line in f:
                parts = line.split(None, 5)
                if len(parts) == 6 and parts[5].startswith("/"):
                    out.add(parts[5].rstrip("\n"))
    except OSError:
        pass
    return out


def pss_sharers(root, min_size=64 << 20):
    """{big file of the tree: names of processes outside this run that map it}.
    PSS splits those pages with them, so another engine running on the machine
    lowers a contender's PSS. The test desktop's own processes (our siblings)
    are the same for every contender and left out."""
    tree = set(process_tree(root))
    big = set()
    for pid in tree:
        for path in _mapped_files(pid):
            try:
                if os.stat(path).st_size >= min_size:
                    big.add(path)
            except OSError:
                pass
    out = {}
    if not big:
        return out
    desktop = os.getppid()
    for entry in os.listdir("/proc"):
        pid = int(entry) if entry.isdigit() else 0
        if not pid or pid in tree or pid == os.getpid():
            continue
        st = _stat(pid)
        if not st or st[0] == desktop:
            continue
        for path in _mapped_files(pid) & big:
            try:
                with open("/proc/%d/comm" % pid) as f:
                    out.setdefault(path, []).append(f.read().strip())
            except OSError:
                pass
    return out


# ---------------------------------------------------------------- contenders

class Contender:
    def __init__(self, key, label, argv, env=None, cwd=None):
        self.key, self.label, self.argv = key, label, argv
        self.env, self.cwd = env or {}, cwd
        self.proc = None
        self.log_path = None

    def start(self, workdir, log_path):
        env = dict(os.environ)
        # A fresh profile for every start, the same for all three.
        for var in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
            d = os.path.join(workdir, var.lower())
            os.makedirs(d, exist_ok=True)
            env[var] = d
        env.update({k: v.replace("{work}", workdir) for k, v in self.env.items()})
        argv = [a.replace("{work}", workdir) for a in self.argv]
        self.log_path = log_path
        logf = open(log_path, "wb")
        t0 = time.monotonic()
        try:
            self.proc = subprocess.Popen(argv, env=env, cwd=self.cwd, stdin=subprocess.DEVNULL,
                                         stdout=logf, stderr=subprocess.STDOUT, start_new_session=True)
        except OSError as e:
            raise BenchError("%s: cannot start %s: %s" % (self.label, argv[0], e))
        finally:
            logf.close()
        return t0

    def log_tail(self, lines=15):
        try:
            with open(self.log_path, errors="replace") as f:
                tail = f.read().splitlines()[-lines:]
        except OSError:
            return ""
        return "\n".join("    | " + l for l in tail)

    def check_alive(self, what):
        code = self.proc.poll()
        if code is not None:
            raise BenchError("%s exited with status %d %s; its output (%s):\n%s"
                             % (self.label, code, what, self.log_path, self.log_tail()))

    def stop(self):
        """End the whole tree: TERM each process by pid (and the session group we
        gave it), then KILL whatever is still there after 5 s."""
        if not self.proc:
            return
        root = self.proc.pid
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in process_tree(root):
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            try:
                os.killpg(root, sig)
            except OSError:
                pass
            deadline = time.monotonic() + 5.0
            while time.monotonic() < deadline:
                if self.proc.poll() is not None and not _group_alive(root):
                    self.proc = None
                    return
                time.sleep(0.05)
        log("bench: %s (pid %d) would not end" % (self.label, root))
        self.proc = None


def _group_alive(pgid):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.getpgid(int(entry)) == pgid:
                    return True
            except OSError:
                pass
    return False


# ---------------------------------------------------------------- the window

# Sample points around the window's centre: 9 columns 10 px apart, 3 rows. The
# clip's top bars are saturated colours; the page's dark grey, a white window
# before the page paints and the placeholder (at 40 % opacity) never are.
_COLS = range(-40, 41, 10)
_ROWS = (-20, 0, 20)
_NEED = 9  # the grey bar can cover at most 5 columns


def colourful(rgb):
    return max(rgb) - min(rgb) >= 128


class Watcher:
    def __init__(self, display):
        self.x = display

    def find_window(self, root_pid):
        pids = set(process_tree(root_pid))
        for w in self.x.windows():
            a = self.x.attributes(w)
            if not a or a.map_state != xwin.IsViewable or not (100 <= a.width <= 600 and 100 <= a.height <= 600):
                continue
            if self.x.pid(w) in pids:
                return w
        return None

    def shows_camera(self, w):
        a = self.x.attributes(w)
        if not a or a.map_state != xwin.IsViewable:
            return None
        cx, cy = a.width // 2, a.height // 2
        x0, y0 = max(0, cx - 40), max(0, cy - 20)
        x1, y1 = min(a.width - 1, cx + 40), min(a.height - 1, cy + 20)
        pts = [(cx + dx - x0, cy + dy - y0) for dy in _ROWS for dx in _COLS
               if x0 <= cx + dx <= x1 and y0 <= cy + dy <= y1]
        px = self.x.sample(w, x0, y0, x1 - x0 + 1, y1 - y0 + 1, pts)
        if px is None:
            return None
        return sum(1 for p in px if colourful(p)) >= _NEED

    def wait_window(self, c, deadline):
        while True:
            c.check_alive("before its window appeared")
            w = self.find_window(c.proc.pid)
            if w:
                return w
            if time.monotonic() > deadline:
                raise BenchError("%s: no window within the time-out" % c.label)
            time.sleep(0.03)

    def wait_camera(self, c, t0, deadline):
        """Seconds from t0 until the window's centre shows the clip."""
        w = None
        while True:
            c.check_alive("before showing camera pixels")
            if w is None:
                w = self.find_window(c.proc.pid)
            if w is not None:
                seen = self.shows_camera(w)
                if seen:
                    return time.monotonic() - t0, w
                if seen is None:
                    w = None  # unmapped or replaced: look again
            if time.monotonic() > deadline:
                raise BenchError("%s: no camera pixels within the time-out" % c.label)
            time.sleep(0.01 if w else 0.03)


def loadavg():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "unknown"


def sleep_until(t):
    d = t - time.monotonic()
    if d > 0:
        time.sleep(d)


def screenshot(path):
    """The whole test desktop, as a person would see it; best effort."""
    try:
        subprocess.run(["import", "-window", "root", path], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=20)
    except (OSError, subprocess.TimeoutExpired):
        pass


# ---------------------------------------------------------------- rounds

def run_streaming(c, watcher, work, logs, rnd, timeout):
    t0 = c.start(work, os.path.join(logs, "%s-%d.log" % (c.key, rnd)))
    try:
        first, w = watcher.wait_camera(c, t0, t0 + timeout)
        t_fp = time.monotonic()
        sleep_until(t_fp + SETTLE)
        c.check_alive("while streaming")
        before, t_a = cpu_snapshot(c.proc.pid), time.monotonic()
        threads_before = capture_thread_ticks(before)
        sleep_until(t_fp + MEMORY_AT)
        pss, rss, per_process = memory(c.proc.pid)
        sharers = pss_sharers(c.proc.pid)
        with open(os.path.join(logs, "%s-%d.memory" % (c.key, rnd)), "w") as f:
            f.write("     pid  PSS MiB  RSS MiB  command\n" + "\n".join(per_process) + "\n")
        sleep_until(t_a + CPU_WINDOW)
        after, t_b = cpu_snapshot(c.proc.pid), time.monotonic()
        threads_after = capture_thread_ticks(after)
        c.check_alive("while streaming")
        scale = CPU_WINDOW / (t_b - t_a)
        cpu = cpu_seconds(before, after) * scale
        lines, capture = cpu_lines(before, after, threads_before, threads_after)
        with open(os.path.join(logs, "%s-%d.cpu" % (c.key, rnd)), "w") as f:
            f.write("     pid  CPU s    command\n" + "\n".join(lines) + "\n")
        for path, names in sorted(sharers.items()):
            log("bench: note: %s of %s is also mapped by %d processes outside this run (%s): "
                "its PSS is lower for that" % (os.path.basename(path), c.label, len(names),
                                                ", ".join(sorted(set(names))[:4])))
        still = watcher.shows_camera(w)
        if rnd == 1:
            screenshot(os.path.join(logs, "%s.png" % c.key))
        if not still:
            log("bench: warning: %s no longer shows camera pixels at the end of round %d" % (c.label, rnd))
        return {"first_pixels": first, "cpu": cpu, "camera_cpu": capture * scale, "pss": pss, "rss": rss}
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
        before, t_a = cpu_snapshot(c.proc.pid), time.monotonic()
        sleep_until(t_a + CPU_WINDOW)
        after, t_b = cpu_snapshot(c.proc.pid), time.monotonic()
        c.check_alive("while idle")
        with open(os.path.join(logs, "%s-%d.cpu" % (c.key, rnd)), "w") as f:
            f.write("     pid  CPU s    command\n" + "\n".join(cpu_lines(before, after)[0]) + "\n")
        if watcher.shows_camera(w):
            log("bench: warning: %s shows camera pixels with no camera" % c.label)
        if rnd == 1:
            screenshot(os.path.join(logs, "%s.png" % c.key))
        return {"cpu": cpu_seconds(before, after) * CPU_WINDOW / (t_b - t_a)}
    finally:
        c.stop()


# ---------------------------------------------------------------- the page for (b)

def orbel_switches(repo):
    """The Chromium switches Orbel builds in (platform/qt/engine-switches.txt)."""
    path = os.path.join(repo, "platform", "qt", "engine-switches.txt")
    try:
        with open(path) as f:
            lines = [l.strip() for l in f]
    except OSError as e:
        raise BenchError("cannot read %s: %s" % (path, e))
    return [l for l in lines if l and not l.startswith("#")]


def serve_page(repo, tmp):
    """A copy of frontend/ with the shim ahead of the page's own script, served
    on loopback. Returns (server process, URL)."""
    src = os.path.join(repo, "frontend")
    for need in ("index.html", "main.js", "style.css", "bridge/main/App.js", "runtime/runtime.js"):
        if not os.path.isfile(os.path.join(src, need)):
            raise BenchError("frontend/%s is missing: the page cannot load" % need)
    root = os.path.join(tmp, "page")
    shutil.copytree(src, root)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "loom-shim.js"),
                os.path.join(root, "loom-shim.js"))
    index = os.path.join(root, "index.html")
    with open(index, encoding="utf-8") as f:
        html = f.read()
    html, n = re.subn(r"(<head[^>]*>)", r'\1<script src="/loom-shim.js"></script>', html, count=1,
                      flags=re.IGNORECASE)
    if n != 1:
        raise BenchError("frontend/index.html has no <head>")
    with open(index, "w", encoding="utf-8") as f:
        f.write(html)

    server = subprocess.Popen(["/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                               "--directory", root], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, start_new_session=True)
    line = server.stdout.readline().decode(errors="replace")
    m = re.search(r"port (\d+)", line)
    if not m:
        server.kill()
        raise BenchError("the page server did not start: %r" % line)
    # Keep its pipe drained so it never blocks on a full stdout.
    server.stdout.close()
    return server, "http://127.0.0.1:%s/" % m.group(1)


# ---------------------------------------------------------------- report

def fmt(v, unit, with_unit=True):
    text = "%.0f" % v if unit == " MiB" else "%.2f" % v
    return text + unit if with_unit else text


def summary(values):
    return statistics.median(values), min(values), max(values)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--repo", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--cache", required=True)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for a window or pixels")
    args = ap.parse_args()
    if args.rounds < 1:
        raise BenchError("--rounds must be at least 1")
    if not os.environ.get("DISPLAY"):
        raise BenchError("no DISPLAY: run bench/run.sh, which starts a test desktop")

    y4m, frames = make_clip(args.cache)
    logs = os.path.join(args.cache, "logs")
    shutil.rmtree(logs, ignore_errors=True)
    os.makedirs(logs)

    fake = "--use-fake-device-for-media-stream --use-file-for-fake-video-capture=" + y4m
    # QTWEBENGINE_CHROMIUM_FLAGS replaces the switches the program gives the
    # engine, so they go into it too: else the fake camera would measure an
    # engine set up as no user runs it.
    own = " ".join(orbel_switches(args.repo))
    orbel_bin = os.path.join(args.build, "orbel")
    tmp = tempfile.mkdtemp(prefix="orbel-bench.")
    server = None
    contenders, failed = [], {}
    try:
        if os.access(orbel_bin, os.X_OK):
            contenders.append(Contender("orbel", "orbel", [orbel_bin],
                                        {"QTWEBENGINE_CHROMIUM_FLAGS": (own + " " + fake).strip()}))
        else:
            failed["orbel"] = "%s is not built" % orbel_bin
        try:
            server, url = serve_page(args.repo, tmp)
            chromium = shutil.which("chromium") or "/usr/bin/chromium"
            flags = ["--app=" + url, "--window-size=220,220", "--user-data-dir={work}/profile",
                     "--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-default-browser-check", "--password-store=basic",
                     # Orbel grants the camera without asking; so does this.
                     "--use-fake-ui-for-media-stream"] + fake.split()
            if os.geteuid() == 0:
                # As root it needs no sandbox, and --test-type keeps the warning
                # bar about that flag out of the 220 px window.
                flags += ["--no-sandbox", "--test-type"]
            contenders.append(Contender("chromium", "chromium", [chromium] + flags))
        except BenchError as e:
            failed["chromium"] = str(e)
        contenders.append(Contender("gstreamer", "gstreamer", [
            "gst-launch-1.0", "-q", "multifilesrc", "location=%s/%%04d.yuv" % frames, "loop=true", "!",
            "rawvideoparse", "width=%d" % WIDTH, "height=%d" % HEIGHT, "format=i420",
            # The centre square, as the circle's cover fit shows it.
            "framerate=%d/1" % FPS, "!", "videocrop", "left=%d" % ((WIDTH - HEIGHT) // 2),
            "right=%d" % ((WIDTH - HEIGHT) // 2), "!", "videoconvert", "!", "videoscale", "!",
            "video/x-raw,width=220,height=220", "!", "ximagesink"]))
        idle = None
        if contenders[0].key == "orbel":
            idle = Contender("orbel-idle", "orbel (no camera)", [orbel_bin],
                             {"QTWEBENGINE_CHROMIUM_FLAGS":
                              (own + " --use-fake-device-for-media-stream=device-count=0").strip()})

        log("bench: %d rounds, %d cores, load average %s; clip %s; logs and screenshots in %s"
            % (args.rounds, os.cpu_count(), loadavg(), y4m, logs))
        watcher = Watcher(xwin.Display(os.environ["DISPLAY"]))
        results = {c.key: [] for c in contenders}
        results["orbel-idle"] = []
        errors = {}
        for rnd in range(1, args.rounds + 1):
            order = list(contenders) + ([idle] if idle else [])
            for c in order:
                work = tempfile.mkdtemp(prefix=c.key + ".", dir=tmp)
                try:
                    run = run_idle if c is idle else run_streaming
                    r = run(c, watcher, work, logs, rnd, args.timeout)
                    results[c.key].append(r)
                    log("bench: round %d %-18s %s" % (rnd, c.label, "  ".join(
                        "%s=%.3f" % kv for kv in r.items())))
                except BenchError as e:
                    errors.setdefault(c.key, str(e))
                    log("bench: round %d %s failed: %s" % (rnd, c.label, e))
                finally:
                    shutil.rmtree(work, ignore_errors=True)
                time.sleep(1.0)
        report(results, errors, failed, args.rounds)
        return 0 if not failed and not errors else 1
    finally:
        if server:
            server.terminate()
            try:
                server.wait(timeout=5)
            except subprocess.TimeoutExpired:
                server.kill()
        shutil.rmtree(tmp, ignore_errors=True)


METRICS = (("first_pixels", "first camera pixels", " s"), ("cpu", "CPU per 10 s streaming", " s"),
           ("camera_cpu", "  of it the fake camera", " s"), ("pss", "PSS after 5 s", " MiB"),
           ("rss", "RSS after 5 s", " MiB"))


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
    for key, label in (("orbel", "(a) orbel"), ("chromium", "(b) chromium --app"),
                       ("gstreamer", "(c) gstreamer")):
        rs = results.get(key) or []
        if not rs:
            why = failed.get(key) or errors.get(key) or "not run"
            print("%-20s %s" % (label, "FAILED: " + why.splitlines()[0]))
            continue
        for m, name, unit in METRICS:
            if m == "camera_cpu" and key == "gstreamer":
                continue  # it reads the frames itself, in the one process
            md, lo, hi = summary([r[m] for r in rs])
            med[(key, m)] = md
            print("%-20s %-24s %s (%s-%s)  n=%d" % (label, name, fmt(md, unit), fmt(lo, unit, False),
                                                     fmt(hi, unit, False), len(rs)))
        if key in errors:
            print("%-20s %d of %d rounds failed: %s" % ("", rounds - len(rs), rounds, errors[key].splitlines()[0]))
    rs = results.get("orbel-idle") or []
    if rs:
        md, lo, hi = summary([r["cpu"] for r in rs])
        med[("orbel-idle", "cpu")] = md
        print("%-20s %-24s %s (%s-%s)  n=%d" % ("(a) orbel, no camera", "CPU per 10 s idle", fmt(md, " s"),
                                                 fmt(lo, " s", False), fmt(hi, " s", False), len(rs)))
    elif "orbel-idle" in errors:
        print("%-20s FAILED: %s" % ("(a) orbel, no camera", errors["orbel-idle"].splitlines()[0]))

    def ratio(m, other):
        a, b = med.get(("orbel", m)), med.get((other, m))
        return "%.2f" % (a / b) if a is not None and b else "n/a"

    print()
    for other, label in (("chromium", "(a)/(b) chromium"), ("gstreamer", "(a)/(c) gstreamer")):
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


def _terminated(_sig, _frame):
    raise KeyboardInterrupt


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, _terminated)
    try:
        sys.exit(main())
    except BenchError as e:
        log("bench: error: %s" % e)
        sys.exit(1)
    except KeyboardInterrupt:
        sys.exit(130)
