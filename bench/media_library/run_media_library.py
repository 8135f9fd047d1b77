#!/usr/bin/env python3
"""Times the worker on bench/media_library/window.png, a 1920x1080 window of a media library with 40 songs
(render.mjs draws it), on one core: the median and slowest of several warm requests, the first request of a
fresh worker, the worker's peak memory, and how many of the 40 durations it read right. With the inspection
tool beside the worker, also how many lines each look read, and with how many networks.

Usage: /usr/bin/python3 bench/media_library/run_media_library.py [--worker PATH] [--runs N] [--cpu N]
"""

import argparse
import base64
import collections
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent


def peak_megabytes(pid):
    """The peak resident memory of a running process, from its status."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    return float("nan")


def read_right(candidates, durations):
    """How many of the durations are among the candidates' texts, each candidate counted once."""
    found = collections.Counter(candidate["text"] for candidate in candidates)
    right = 0
    for duration in durations:
        if found[duration] > 0:
            found[duration] -= 1
            right += 1
    return right, sum(found.values())


def time_requests(worker, request, runs):
    """Seconds of each of `runs` requests through one worker, its last response, and its peak memory."""
    process = subprocess.Popen([worker], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    seconds = []
    response = None
    for _ in range(runs):
        start = time.perf_counter()
        process.stdin.write(request)
        process.stdin.flush()
        line = process.stdout.readline()
        seconds.append(time.perf_counter() - start)
        response = json.loads(line)
    peak = peak_megabytes(process.pid)
    process.stdin.close()
    process.wait()
    return seconds, response, peak


def looks_read(inspect, picture):
    """Per look of the inspection tool's trace: lines found, lines read by one network, by the whole panel,
    and lines read again (found on an earlier look)."""
    with tempfile.TemporaryDirectory() as drawings:
        text = subprocess.run([inspect, str(picture), "--out", drawings], capture_output=True, text=True,
                              check=True).stdout
    looks = []
    for block in re.split(r"\n  look ", text)[1:]:
        title = block.splitlines()[0]
        lines = re.split(r"\n    line \d+:", block)[1:]
        networks = [len(re.findall(r"\n      network \d+:", line)) for line in lines]
        looks.append((title, len(lines), networks.count(1), sum(1 for n in networks if n > 1),
                      sum(1 for n in networks if n == 0)))
    return looks


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--worker", default=str(REPO / "build" / "app" / "time-region-reader"))
    parser.add_argument("--runs", type=int, default=9, help="warm requests timed (default 9)")
    parser.add_argument("--cpu", type=int, default=0, help="the one CPU the worker runs on (default 0)")
    args = parser.parse_args()

    os.sched_setaffinity(0, {args.cpu})  # inherited by the worker
    picture = HERE / "window.png"
    durations = json.loads((HERE / "durations.json").read_text())
    request = (json.dumps({"png": base64.b64encode(picture.read_bytes()).decode()}) + "\n").encode()

    first, _, _ = time_requests(args.worker, request, 1)
    seconds, response, peak = time_requests(args.worker, request, args.runs + 1)
    warm = sorted(seconds[1:])  # the first request of this worker warms it
    right, others = read_right(response.get("candidates", []), durations)
    print(f"media library window 1920x1080, {len(durations)} durations, CPU {args.cpu}")
    print(f"  warm request: median {statistics.median(warm) * 1000:.1f} ms, slowest {warm[-1] * 1000:.1f} ms"
          f" ({len(warm)} runs)")
    print(f"  first request of a fresh worker: {first[0] * 1000:.1f} ms")
    print(f"  peak memory: {peak:.1f} MB")
    print(f"  durations read right: {right} of {len(durations)}; other candidates: {others}")
    inspect = Path(args.worker).with_name("time-region-reader-inspect")
    if inspect.exists():
        for title, lines, one, panel, again in looks_read(inspect, picture):
            print(f"  look {title.split(':')[0]}: {lines} lines read; {one} by the first network alone,"
                  f" {panel} by the panel, {again} read before")
    return 0 if response is not None else 1


if __name__ == "__main__":
    sys.exit(main())
