#!/usr/bin/env python3
"""How a host application drives time-region-reader, with nothing but Python's standard library.

The host keeps one worker running as a child process, writes it one JSON request line per picture and reads
one JSON response line back. When the worker has died, the next request starts a fresh one and is sent again,
once. A response that does not come within a time limit makes the region unreadable: the stuck worker is
killed, so that a late line can never pair later responses with the wrong requests, and a fresh one is
started for the next request.

Usage: python_host.py WORKER PICTURE...
prints, for each picture, the clock times read off it or the worker's failure text.
"""

import base64
import json
import queue
import subprocess
import sys
import threading
from dataclasses import dataclass


@dataclass(frozen=True)
class ClockCandidate:
    text: str  # the reading as recognized, such as "12:34"; it is not parsed
    confidence: float  # the recognizer's confidence, from 0 to 1


class UnreadableRegion(Exception):
    """The worker got no picture out of the request, or could not recognize it. Carries the worker's text."""


class WorkerDied(Exception):
    """The worker ended, or could not be reached, before it answered."""


class WorkerTimedOut(UnreadableRegion):
    """The worker did not answer within the time limit: the region is unreadable. The worker was killed and
    a fresh one started."""


class ClockReader:
    """One running worker and the requests sent to it, one at a time. Use it in a with-block, or call close().

    `timeout_seconds` is how long one response may take before the worker is taken for stuck and stopped.
    """

    def __init__(self, worker_path, timeout_seconds=60.0):
        self._worker_path = worker_path
        self._timeout_seconds = timeout_seconds
        self._process = None
        self._responses = None

    @property
    def worker_pid(self):
        """The process id of the running worker, or None when none runs yet."""
        return self._process.pid if self._process else None

    def read_clock_times(self, picture):
        """The clock times on `picture` (bytes of a PNG, JPEG, ... file), in the recognizer's order.

        Raises UnreadableRegion for the failure response and for no answer in time (as WorkerTimedOut), and
        WorkerDied when a fresh worker died too.
        """
        response = self.request(picture)
        if "error" in response:
            raise UnreadableRegion(response["error"])
        return [ClockCandidate(c["text"], c["confidence"]) for c in response["candidates"]]

    def request(self, picture):
        """Sends `picture` and returns the worker's response object; a worker found dead is restarted once.

        Raises WorkerTimedOut when no answer came in time, after replacing the worker.
        """
        line = json.dumps({"png": base64.b64encode(picture).decode("ascii")}).encode("ascii") + b"\n"
        try:
            return self._exchange(line)
        except WorkerDied:
            return self._exchange(line)

    def close(self):
        """Closes the worker's input, which ends it, and waits for it."""
        if self._process:
            try:
                self._process.stdin.close()
                self._process.wait(timeout=self._timeout_seconds)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                pass
            self._stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.close()

    def _start(self):
        self._process = subprocess.Popen(
            [self._worker_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL
        )
        # A thread hands the response lines over, so that waiting for one can have a time limit.
        self._responses = queue.Queue()
        threading.Thread(target=_forward_lines, args=(self._process.stdout, self._responses), daemon=True).start()

    def _stop(self):
        if self._process:
            self._process.kill()
            self._process.wait()
            try:
                self._process.stdin.close()
            except OSError:
                pass  # a broken pipe may refuse to flush what is left in it
            # Its output is closed by the thread that reads it, once it has read to the end.
        self._process = None
        self._responses = None

    def _exchange(self, line):
        if not self._process:
            self._start()
        try:
            self._process.stdin.write(line)
            self._process.stdin.flush()
        except BrokenPipeError as error:
            self._stop()
            raise WorkerDied("the worker's input is closed") from error
        try:
            response = self._responses.get(timeout=self._timeout_seconds)
        except queue.Empty:
            self._stop()
            self._start()  # the next request finds a worker ready, as after any other
            raise WorkerTimedOut(f"no response within {self._timeout_seconds} s") from None
        if response is None:
            self._stop()
            raise WorkerDied("the worker's output ended")
        return json.loads(response)


def _forward_lines(stream, lines):
    with stream:
        for line in stream:
            lines.put(line)
    lines.put(None)  # end of output: the worker has died


def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} WORKER PICTURE...", file=sys.stderr)
        return 2
    with ClockReader(argv[1]) as reader:
        for picture_path in argv[2:]:
            with open(picture_path, "rb") as picture:
                picture_bytes = picture.read()
            try:
                candidates = reader.read_clock_times(picture_bytes)
            except UnreadableRegion as failure:
                print(f"{picture_path}: unreadable: {failure}")
                continue
            times = ", ".join(f"{c.text} ({c.confidence:.2f})" for c in candidates)
            print(f"{picture_path}: {times or 'no clock time'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
