#!/usr/bin/env python3
"""Per-picture time of one or more workers over picture folders, steady enough for a busy machine: every
worker is started once, pinned to one CPU, and reads each picture `--repeat` times, the workers taking turns
request by request; a picture's time is the fastest of its reads. Prints, per folder and worker, the median,
95th and 99th percentile and the slowest, over the pictures of at most 400x100 pixels too, and the slowest
pictures of the last worker.

Usage: /usr/bin/python3 bench/latency/picture_times.py --cpu N [--repeat R] --folder DIR... NAME=WORKER...
"""

import argparse
import base64
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path


def picture_size(data):
    """Width and height from a PNG's or JPEG's header; None for other formats."""
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
    if data[:2] == b"\xff\xd8":
        i = 2
        while i + 9 < len(data):
            marker, length = data[i + 1], int.from_bytes(data[i + 2:i + 4], "big")
            if marker in (0xC0, 0xC1, 0xC2):
                return int.from_bytes(data[i + 7:i + 9], "big"), int.from_bytes(data[i + 5:i + 7], "big")
            i += 2 + length
    return None


def percentile(sorted_values, share):
    return sorted_values[min(len(sorted_values) - 1, int(share * len(sorted_values)))]


def summary(milliseconds):
    values = sorted(milliseconds)
    if not values:
        return "no pictures"
    return (f"median {statistics.median(values):6.2f}  p95 {percentile(values, 0.95):6.2f}  "
            f"p99 {percentile(values, 0.99):6.2f}  max {values[-1]:6.1f} ms  ({len(values)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cpu", type=int, required=True)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--folder", action="append", required=True, help="a folder of pictures (repeatable)")
    parser.add_argument("workers", nargs="+", help="NAME=WORKER")
    args = parser.parse_args()
    workers = [entry.split("=", 1) for entry in args.workers]
    folders = [Path(folder) for folder in args.folder]
    os.sched_setaffinity(0, {args.cpu})  # inherited by the workers
    processes = {name: subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                 for name, path in workers}
    for folder in folders:
        pictures = sorted(p for p in folder.iterdir() if p.suffix in (".png", ".jpg"))
        times = {name: {} for name, _ in workers}
        small = set()
        for picture in pictures:
            data = picture.read_bytes()
            size = picture_size(data)
            if size and size[0] <= 400 and size[1] <= 100:
                small.add(picture.name)
            request = (json.dumps({"png": base64.b64encode(data).decode()}) + "\n").encode()
            for _ in range(args.repeat):
                for name, _ in workers:
                    process = processes[name]
                    start = time.perf_counter()
                    process.stdin.write(request)
                    process.stdin.flush()
                    process.stdout.readline()
                    elapsed = (time.perf_counter() - start) * 1000
                    times[name][picture.name] = min(elapsed, times[name].get(picture.name, elapsed))
        print(f"{folder}: fastest of {args.repeat} reads a picture, CPU {args.cpu}")
        for name, _ in workers:
            print(f"  {name:10} all        {summary(times[name].values())}")
            print(f"  {name:10} <=400x100  {summary(v for k, v in times[name].items() if k in small)}")
        last = workers[-1][0]
        slowest = sorted(times[last].items(), key=lambda item: -item[1])[:5]
        print(f"  slowest for {last}: " + ", ".join(f"{k} {v:.1f}" for k, v in slowest))
    for process in processes.values():
        process.stdin.close()
        process.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
