"""The one camera clip all contenders take: a moving SMPTE pattern, made once."""

import os
import shutil
import subprocess

from common import BenchError, log

WIDTH, HEIGHT, FPS, SECONDS = 1280, 720, 30, 4
FRAME_BYTES = WIDTH * HEIGHT * 3 // 2


def make_clip(cache):
    """The shared clip (made once): a moving SMPTE pattern as a 4:2:0 y4m for
    the browsers, and the same frames as raw files, which multifilesrc can loop
    without the y4m parser that Debian's base plugins lack."""
    os.makedirs(cache, exist_ok=True)
    name = "clip-%dx%d-%dfps-%ds" % (WIDTH, HEIGHT, FPS, SECONDS)
    y4m = os.path.join(cache, name + ".y4m")
    frames = os.path.join(cache, name + ".frames")
    if not os.path.exists(y4m):
        _encode(y4m)
    if not os.path.exists(os.path.join(frames, "complete")):
        _split_frames(y4m, frames)
    # Read it once so the first contender doesn't pay for the disk.
    for path in [y4m] + sorted(os.path.join(frames, f) for f in os.listdir(frames)):
        with open(path, "rb") as f:
            while f.read(1 << 22):
                pass
    return y4m, frames


def _encode(y4m):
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


def _split_frames(y4m, frames):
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
    open(os.path.join(frames, "complete"), "w").close()
