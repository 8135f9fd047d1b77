#!/usr/bin/python3
"""Measures how well worker binaries read the clock pictures of bench/pictures, beside the stock tesseract CLI.

Each worker given with --worker NAME=PATH is started once and kept warm; every picture goes to it as one
request line of the worker protocol, and its response line is compared with the picture's label. The same
run also gives every picture to the stock `tesseract` command-line tool (default page segmentation) and
applies the same clock-time filter to each line it prints, so accuracy and speed are compared in one run.

Printed, overall and by tag, for each engine: the clock pictures with every expected time found (exactly, and
with the sign counted leniently: any of -, U+2212 and U+2013 standing for the sign drawn), the pictures with a
wrong candidate (a candidate that is not an expected time, signs counted leniently), the negative pictures
with any candidate, the error responses, the latency median and 95th percentile, and for workers the cold
start (process start to first response) and the peak resident memory (VmHWM). The failures go to an HTML
page, out/accuracy/failures.html by default, with each picture, what was expected and what each engine read,
and beside it the picture as time-region-reader-inspect draws it (--inspect, by default the one beside the first
worker's binary; its pictures go to out/accuracy/inspect/), with what that tool prints of it.

Usage:
  /usr/bin/python3 bench/accuracy/run_accuracy.py --worker tesseract=build/app/time-region-reader
  /usr/bin/python3 bench/accuracy/run_accuracy.py --single-core ...   # pinned to CPU 0, workers and CLI alike
"""

import argparse
import base64
import collections
import html
import json
import os
import re
import statistics
import subprocess
import sys
import threading
import time

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# The worker's clock-time filter: the text trimmed of these code points must match the pattern whole.
TRIM_CODE_POINTS = set(map(chr, [*range(0x09, 0x0E), 0x20, 0x85, 0xA0, 0x1680, *range(0x2000, 0x200B), 0x2028,
                                 0x2029, 0x202F, 0x205F, 0x3000]))
CLOCK_TIME = re.compile("[-\u2212\u2013]?[0-9\uff2fO]{1,3}:[0-9]{2}([.,][0-9]{1,3})?")
SIGN_FOLD = str.maketrans({"\u2212": "-", "\u2013": "-"})
SMALL_PICTURE_PIXELS = 400 * 100


def trim(text):
    start, end = 0, len(text)
    while start < end and text[start] in TRIM_CODE_POINTS:
        start += 1
    while end > start and text[end - 1] in TRIM_CODE_POINTS:
        end -= 1
    return text[start:end]


def clock_candidates(lines):
    """The texts that the worker's filter would keep of these readings, trimmed."""
    return [trim(line) for line in lines if CLOCK_TIME.fullmatch(trim(line))]


def load_labels(pictures, tag, limit):
    labels = []
    with open(os.path.join(pictures, "labels.jsonl"), encoding="utf-8") as file:
        for line in file:
            label = json.loads(line)
            if tag is None or tag in label["tags"]:
                labels.append(label)
    return labels[:limit] if limit else labels


# ---------------------------------------------------------------------------------------------- engines


class Outcome:
    """What one engine gave for one picture."""

    def __init__(self, candidates, seconds, error=False, lines=None):
        self.candidates = candidates
        self.seconds = seconds
        self.error = error
        self.lines = lines  # every line read, for engines that show them


class WorkerEngine:
    """A worker binary kept running; pictures go to it one request line at a time."""

    def __init__(self, name, path):
        self.name = name
        self.path = path
        self.is_worker = True

    def __enter__(self):
        started = time.perf_counter()
        self.process = subprocess.Popen([self.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.stderr_bytes = 0
        self.stderr_thread = threading.Thread(target=self._drain_stderr, daemon=True)
        self.stderr_thread.start()
        self.started = started
        self.cold_start = None
        return self

    def _drain_stderr(self):
        while True:
            chunk = self.process.stderr.read(4096)
            if not chunk:
                return
            self.stderr_bytes += len(chunk)

    def warm_up(self, request_line):
        """Sends the first request; its response time from process start is the cold start."""
        self._exchange(request_line)
        self.cold_start = time.perf_counter() - self.started

    def _exchange(self, request_line):
        self.process.stdin.write(request_line)
        self.process.stdin.flush()
        response = self.process.stdout.readline()
        if not response:
            raise RuntimeError("%s ended without answering" % self.name)
        return response

    def read(self, path, request_line):
        started = time.perf_counter()
        response = self._exchange(request_line)
        seconds = time.perf_counter() - started
        answer = json.loads(response)
        texts = [candidate["text"] for candidate in answer.get("candidates", [])]
        return Outcome(texts, seconds, error="error" in answer)

    def peak_memory_kib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def __exit__(self, *exc):
        self.process.stdin.close()
        self.exit_status = self.process.wait(timeout=30)
        self.stderr_thread.join(timeout=5)
        self.process.stdout.close()
        self.process.stderr.close()


class CliEngine:
    """The stock tesseract command-line tool, one process per picture, default page segmentation."""

    def __init__(self, name, path):
        self.name = name
        self.path = path
        self.is_worker = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass

    def read(self, path, request_line):
        started = time.perf_counter()
        result = subprocess.run([self.path, path, "stdout"], capture_output=True)
        seconds = time.perf_counter() - started
        lines = result.stdout.decode("utf-8", "replace").splitlines()
        return Outcome(clock_candidates(lines), seconds, error=result.returncode != 0,
                       lines=[line for line in lines if line.strip()])


# ---------------------------------------------------------------------------------------------- scoring


def found_all(expected, candidates, fold):
    """True when every expected time is among the candidates, each candidate standing for one expected time."""
    pool = collections.Counter(text.translate(SIGN_FOLD) if fold else text for text in candidates)
    for text in expected:
        key = text.translate(SIGN_FOLD) if fold else text
        if pool[key] == 0:
            return False
        pool[key] -= 1
    return True


def wrong_candidates(expected, candidates):
    allowed = {text.translate(SIGN_FOLD) for text in expected}
    return [text for text in candidates if text.translate(SIGN_FOLD) not in allowed]


class Tally:
    def __init__(self):
        self.positives = self.exact = self.lenient = self.wrong = 0
        self.negatives = self.false_positives = self.errors = 0

    def add(self, label, outcome):
        if outcome.error:
            self.errors += 1
        if label["expected"]:
            self.positives += 1
            self.exact += found_all(label["expected"], outcome.candidates, fold=False)
            self.lenient += found_all(label["expected"], outcome.candidates, fold=True)
            self.wrong += bool(wrong_candidates(label["expected"], outcome.candidates))
        else:
            self.negatives += 1
            self.false_positives += bool(outcome.candidates)


def percent(part, whole):
    return "%5.1f%%" % (100.0 * part / whole) if whole else "    - "


def percentile(values, share):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, int(round(share * (len(ordered) - 1)))))
    return ordered[index]


def is_failure(label, outcome):
    if outcome.error:
        return True
    if not label["expected"]:
        return bool(outcome.candidates)
    return not found_all(label["expected"], outcome.candidates, fold=True) or bool(
        wrong_candidates(label["expected"], outcome.candidates))


# ---------------------------------------------------------------------------------------------- report


def print_summary(engines, labels, outcomes, stats):
    print("\n%d pictures (%d with clocks, %d that must read nothing)%s" % (
        len(labels), sum(1 for l in labels if l["expected"]), sum(1 for l in labels if not l["expected"]),
        ", pinned to CPU %s" % sorted(os.sched_getaffinity(0)) if len(os.sched_getaffinity(0)) == 1 else ""))
    header = "%-18s %8s %8s %8s %9s %7s %9s %9s %11s %9s %9s" % (
        "engine", "lenient", "exact", "wrong", "false pos", "errors", "median", "p95", "median<=4e4", "cold",
        "VmHWM")
    print(header)
    print("-" * len(header))
    for engine in engines:
        tally = Tally()
        for label in labels:
            tally.add(label, outcomes[engine.name][label["file"]])
        times = [outcomes[engine.name][l["file"]].seconds * 1000 for l in labels]
        small = [outcomes[engine.name][l["file"]].seconds * 1000 for l in labels
                 if l["width"] * l["height"] <= SMALL_PICTURE_PIXELS]
        extra = stats.get(engine.name, {})
        print("%-18s %8s %8s %8s %4d/%-4d %7d %7.1fms %7.1fms %9.1fms %9s %9s" % (
            engine.name, percent(tally.lenient, tally.positives), percent(tally.exact, tally.positives),
            percent(tally.wrong, tally.positives), tally.false_positives, tally.negatives, tally.errors,
            statistics.median(times), percentile(times, 0.95), statistics.median(small) if small else float("nan"),
            "%.0fms" % (extra["cold"] * 1000) if "cold" in extra else "-",
            "%.1fMB" % (extra["vmhwm"] / 1024) if extra.get("vmhwm") else "-"))
        stats.setdefault(engine.name, {}).update(
            lenient=tally.lenient / max(1, tally.positives), median=statistics.median(times))
        if extra.get("stderr"):
            print("  %s wrote %d bytes on standard error" % (engine.name, extra["stderr"]))
        if extra.get("exit") not in (None, 0):
            print("  %s exited with status %s" % (engine.name, extra["exit"]))
    print("(median<=4e4: median latency over the pictures of at most 400x100 pixels)")
    reference = next((e for e in engines if not e.is_worker), None)
    if reference is not None:
        for engine in engines:
            if engine is reference:
                continue
            mine, theirs = stats[engine.name], stats[reference.name]
            print("%s against %s: %+.1f points lenient, %.1f times as fast (median)" % (
                engine.name, reference.name, 100 * (mine["lenient"] - theirs["lenient"]),
                theirs["median"] / mine["median"] if mine["median"] else float("inf")))


def print_by_tag(engines, labels, outcomes):
    tags = sorted({tag for label in labels for tag in label["tags"]})
    names = [engine.name for engine in engines]
    print("\nBy tag: lenient found (clock pictures) or false positives (negatives), then wrong candidates")
    print("%-28s %5s  " % ("tag", "n") + "  ".join("%-17s" % name[:17] for name in names))
    for tag in tags:
        subset = [label for label in labels if tag in label["tags"]]
        cells = []
        for name in names:
            tally = Tally()
            for label in subset:
                tally.add(label, outcomes[name][label["file"]])
            if tally.positives:
                cells.append("%-17s" % ("%s w%d" % (percent(tally.lenient, tally.positives).strip(), tally.wrong)))
            else:
                cells.append("%-17s" % ("fp %d/%d" % (tally.false_positives, tally.negatives)))
        print("%-28s %5d  " % (tag, len(subset)) + "  ".join(cells))


def failed_engines(engines, label, outcomes):
    return [engine.name for engine in engines if is_failure(label, outcomes[engine.name][label["file"]])]


def inspect_failures(tool, pictures, out, labels):
    """Runs the inspection tool on each picture of `labels` into `out`: {file: (annotated PNG bytes or None,
    what the tool printed)}."""
    os.makedirs(out, exist_ok=True)
    inspections = {}
    for label in labels:
        result = subprocess.run([tool, "--out", out, "--", os.path.join(pictures, label["file"])],
                                capture_output=True, text=True)
        png = os.path.join(out, os.path.splitext(label["file"])[0] + ".inspect.png")
        annotated = None
        if result.returncode == 0 and os.path.exists(png):
            with open(png, "rb") as file:
                annotated = file.read()
        inspections[label["file"]] = (annotated, result.stdout + result.stderr)
    return inspections


def write_failures_page(path, pictures, engines, labels, outcomes, inspections):
    rows = []
    for label in labels:
        failed = failed_engines(engines, label, outcomes)
        if not failed:
            continue
        with open(os.path.join(pictures, label["file"]), "rb") as file:
            data = base64.b64encode(file.read()).decode()
        kind = "jpeg" if label["file"].endswith(".jpg") else "png"
        # Small pictures are shown enlarged, the annotated one beside the original, so that its labels read.
        width = label.get("width") or 600
        shown = ' width="%d"' % (width * max(1, min(4, 600 // width)))
        picture = '%s<br><img src="data:image/%s;base64,%s"%s>' % (label["file"], kind, data, shown)
        if label["file"] in inspections:
            annotated, printed = inspections[label["file"]]
            if annotated is not None:
                picture += '<img class="inspected" src="data:image/png;base64,%s"%s>' % (
                    base64.b64encode(annotated).decode(), shown)
            picture += "<details><summary>inspected</summary><pre>%s</pre></details>" % html.escape(printed)
        cells = []
        for engine in engines:
            outcome = outcomes[engine.name][label["file"]]
            mark = "fail" if engine.name in failed else "ok"
            read = ", ".join(outcome.candidates) or "(nothing)"
            if outcome.error:
                read = "error response"
            if outcome.lines is not None:
                read += "<br><small>lines: %s</small>" % html.escape(" | ".join(outcome.lines))
                cells.append('<td class="%s">%s</td>' % (mark, read if "<br>" in read else html.escape(read)))
            else:
                cells.append('<td class="%s">%s</td>' % (mark, html.escape(read)))
        rows.append('<tr><td>%s</td><td>%s</td><td><small>%s</small></td>%s'
                    '</tr>' % (picture, html.escape(", ".join(label["expected"]) or "(nothing)"),
                               html.escape(" ".join(t for t in label["tags"] if not t.startswith("positive"))),
                               "".join(cells)))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write("<!doctype html><meta charset=utf-8><title>Clock reading failures</title><style>"
                   "body{font-family:sans-serif}td{border-bottom:1px solid #ccc;padding:4px;vertical-align:top}"
                   "img{max-width:600px;border:1px dashed #f0f;margin:2px}.inspected{image-rendering:pixelated}"
                   ".fail{background:#fdd}.ok{background:#dfd}"
                   "pre{font-size:small;max-width:900px;overflow-x:auto}"
                   "</style><h1>%d pictures failed in at least one engine</h1><table><tr><th>picture</th>"
                   "<th>expected</th><th>tags</th>%s</tr>%s</table>" % (
                       len(rows), "".join("<th>%s</th>" % html.escape(e.name) for e in engines), "".join(rows)))


# ---------------------------------------------------------------------------------------------- main


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    parser.add_argument("--worker", action="append", default=[], metavar="NAME=PATH",
                        help="a worker binary to measure (repeatable); default tesseract=build/app/time-region-reader")
    parser.add_argument("--pictures", default=os.path.join(REPO, "bench", "pictures"))
    parser.add_argument("--out", default=os.path.join(REPO, "out", "accuracy"))
    parser.add_argument("--cli", default="tesseract", help="the stock tesseract CLI, or 'none' to leave it out")
    parser.add_argument("--tag", help="only the pictures with this tag")
    parser.add_argument("--limit", type=int, default=0, help="only the first N pictures")
    parser.add_argument("--single-core", action="store_true", help="pin this run and every engine to CPU 0")
    parser.add_argument("--json", help="also write every outcome to this file")
    parser.add_argument("--no-tags", action="store_true", help="leave out the table by tag")
    parser.add_argument("--inspect", help="the inspection tool run on each failure, or 'none'; default "
                                          "time-region-reader-inspect beside the first worker's binary")
    args = parser.parse_args()

    if args.single_core:
        os.sched_setaffinity(0, {0})  # inherited by every engine started from here
    engines = []
    for worker_arg in args.worker or ["tesseract=" + os.path.join(REPO, "build", "app", "time-region-reader")]:
        name, _, path = worker_arg.partition("=")
        if not path:
            name, path = os.path.basename(worker_arg), worker_arg
        if not os.access(path, os.X_OK):
            sys.exit("no worker binary at %s" % path)
        engines.append(WorkerEngine(name, path))
    if args.cli != "none":
        engines.append(CliEngine("tesseract-cli", args.cli))

    labels = load_labels(args.pictures, args.tag, args.limit)
    requests = {}
    for label in labels:
        with open(os.path.join(args.pictures, label["file"]), "rb") as file:
            requests[label["file"]] = ('{"png":"%s"}\n' % base64.b64encode(file.read()).decode()).encode()

    outcomes = {}
    stats = {}
    for engine in engines:
        outcomes[engine.name] = {}
        with engine:
            if engine.is_worker:
                engine.warm_up(requests[labels[0]["file"]])
            for label in labels:
                path = os.path.join(args.pictures, label["file"])
                outcomes[engine.name][label["file"]] = engine.read(path, requests[label["file"]])
            if engine.is_worker:
                vmhwm = engine.peak_memory_kib()
        if engine.is_worker:
            stats[engine.name] = {"cold": engine.cold_start, "vmhwm": vmhwm, "stderr": engine.stderr_bytes,
                                  "exit": engine.exit_status}
        print("measured %s" % engine.name, file=sys.stderr)

    print_summary(engines, labels, outcomes, stats)
    if not args.no_tags:
        print_by_tag(engines, labels, outcomes)
    inspections = {}
    workers = [engine for engine in engines if engine.is_worker]
    tool = args.inspect or (os.path.join(os.path.dirname(workers[0].path), "time-region-reader-inspect")
                            if workers else "none")
    if tool != "none" and os.access(tool, os.X_OK):
        failures = [label for label in labels if failed_engines(engines, label, outcomes)]
        inspections = inspect_failures(tool, args.pictures, os.path.join(args.out, "inspect"), failures)
    elif tool != "none":
        print("no inspection tool at %s: the failures page shows no inspected pictures" % tool, file=sys.stderr)
    page = os.path.join(args.out, "failures.html")
    write_failures_page(page, args.pictures, engines, labels, outcomes, inspections)
    print("\nFailures: %s" % page)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as file:
            json.dump({name: {picture: {"candidates": o.candidates, "ms": o.seconds * 1000, "error": o.error}
                              for picture, o in per_picture.items()} for name, per_picture in outcomes.items()},
                      file, ensure_ascii=False, indent=0)


if __name__ == "__main__":
    main()
