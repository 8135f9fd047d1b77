"""Runs examples/python_host.py against the built worker, whose path is the first argument."""

import os
import pathlib
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "examples"))

import python_host  # noqa: E402

WORKER = sys.argv.pop(1) if len(sys.argv) > 1 else None
CLOCK_PICTURE = REPO / "examples" / "pictures" / "clock.png"
FAILURE_TEXT = "无法读取所选时间区域"
# A loaded machine can take far longer than a host would wait; the time limit itself is tested on its own.
PATIENT_SECONDS = 240.0


# A stand-in worker that never answers the request for the picture b"Hang" and answers any other at once.
HANGING_WORKER = """while IFS= read -r line; do
  case "$line" in *SGFuZw==*) exec sleep 600;; esac
  echo '{"candidates":[{"text":"12:34","confidence":0.9}]}'
done"""


def process_exists(pid):
    """Whether a process with this id runs (a zombie does not count)."""
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().split(") ")[1][0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


def write_script(folder, body):
    """A stand-in worker: a shell script with `body`, made executable."""
    path = pathlib.Path(folder) / "worker.sh"
    path.write_text("#!/bin/sh\n" + body + "\n")
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return str(path)


class ClockReaderTest(unittest.TestCase):
    def test_clock_picture_gives_its_candidate_and_a_non_picture_the_failure(self):
        with python_host.ClockReader(WORKER, timeout_seconds=PATIENT_SECONDS) as reader:
            [candidate] = reader.read_clock_times(CLOCK_PICTURE.read_bytes())
            self.assertEqual(candidate.text, "12:34")
            self.assertGreater(candidate.confidence, 0.5)
            self.assertLessEqual(candidate.confidence, 1.0)
            first_worker = reader.worker_pid

            with self.assertRaises(python_host.UnreadableRegion) as failure:
                reader.read_clock_times(b"this is not a picture")
            self.assertEqual(str(failure.exception), FAILURE_TEXT)

            # A failed request leaves the same worker running and answering.
            self.assertEqual([c.text for c in reader.read_clock_times(CLOCK_PICTURE.read_bytes())], ["12:34"])
            self.assertEqual(reader.worker_pid, first_worker)

    def test_killed_worker_is_restarted_and_the_request_sent_again(self):
        with python_host.ClockReader(WORKER, timeout_seconds=PATIENT_SECONDS) as reader:
            reader.read_clock_times(CLOCK_PICTURE.read_bytes())
            killed = reader.worker_pid
            os.kill(killed, signal.SIGKILL)
            self.assertEqual([c.text for c in reader.read_clock_times(CLOCK_PICTURE.read_bytes())], ["12:34"])
            self.assertNotIn(reader.worker_pid, (None, killed))

    def test_worker_that_dies_at_once_is_started_twice_then_reported(self):
        with tempfile.TemporaryDirectory() as folder:
            starts = pathlib.Path(folder) / "starts"
            worker = write_script(folder, f"echo started >> '{starts}'")
            with python_host.ClockReader(worker) as reader:
                with self.assertRaises(python_host.WorkerDied):
                    reader.request(b"any bytes")
            self.assertEqual(starts.read_text().splitlines(), ["started", "started"])

    def test_request_that_times_out_is_unreadable_and_the_next_is_answered_by_a_fresh_worker(self):
        with tempfile.TemporaryDirectory() as folder:
            # Hangs on the picture b"Hang" (base64 SGFuZw==), answers every other request at once.
            worker = write_script(folder, HANGING_WORKER)
            with python_host.ClockReader(worker, timeout_seconds=0.5) as reader:
                self.assertEqual([c.text for c in reader.read_clock_times(b"one")], ["12:34"])
                stuck = reader.worker_pid
                with self.assertRaises(python_host.UnreadableRegion) as failure:
                    reader.read_clock_times(b"Hang")
                self.assertIsInstance(failure.exception, python_host.WorkerTimedOut)
                self.assertNotIn(reader.worker_pid, (None, stuck))
                self.assertFalse(process_exists(stuck), "the stuck worker still runs")
                self.assertEqual([c.text for c in reader.read_clock_times(b"two")], ["12:34"])

    def test_command_line_prints_one_line_per_picture(self):
        with tempfile.TemporaryDirectory() as folder:
            not_a_picture = pathlib.Path(folder) / "notes.txt"
            not_a_picture.write_text("12:34 in words, not in pixels\n")
            run = subprocess.run(
                [sys.executable, str(REPO / "examples" / "python_host.py"), WORKER, str(CLOCK_PICTURE),
                 str(not_a_picture)],
                capture_output=True, text=True, encoding="utf-8", timeout=PATIENT_SECONDS,
            )
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        lines = run.stdout.splitlines()
        self.assertEqual(len(lines), 2, run.stdout)
        self.assertRegex(lines[0], r"^.*clock\.png: 12:34 \((0|1)\.\d\d\)$")
        self.assertEqual(lines[1], f"{not_a_picture}: unreadable: {FAILURE_TEXT}")


if __name__ == "__main__":
    if WORKER is None:
        sys.exit("usage: python_host_test.py WORKER")
    unittest.main()
