"""Runs time-region-reader-inspect (first argument) on committed pictures and checks what it prints and writes
against what the worker (second argument) answers."""

import base64
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

REPO = pathlib.Path(__file__).resolve().parents[2]
INSPECT = sys.argv.pop(1) if len(sys.argv) > 1 else None
WORKER = sys.argv.pop(1) if len(sys.argv) > 1 else None
CLOCK_PICTURE = REPO / "examples" / "pictures" / "clock.png"
MEDIA_BAR = REPO / "tests" / "recognition_set" / "pictures" / "0001.png"  # "Round 3" above "-881:12"
CLOCK_WITH_SUFFIX = REPO / "tests" / "clock_text" / "pictures" / "clock_with_suffix.png"  # "12:34 PM"


def png_size_and_pixels(path):
    """The width, height and decompressed rows of an 8-bit RGB PNG, decoded with zlib alone."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour_type = header[:4]
    assert (depth, colour_type) == (8, 2), f"not 8-bit RGB: depth {depth}, colour type {colour_type}"
    rows = zlib.decompress(idat)
    assert len(rows) == height * (1 + 3 * width), "rows of the wrong length"
    return width, height


def worker_response(picture):
    request = '{"png":"%s"}\n' % base64.b64encode(picture.read_bytes()).decode()
    result = subprocess.run([WORKER], input=request.encode(), capture_output=True, timeout=120, check=True)
    return result.stdout.decode().strip()


def inspect(*arguments):
    return subprocess.run([INSPECT, *map(str, arguments)], capture_output=True, text=True, timeout=120)


class InspectTool(unittest.TestCase):
    def setUp(self):
        self.out = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", str(self.out)], check=True))

    def test_shows_the_line_its_reading_and_the_candidate_the_worker_answers(self):
        result = inspect(CLOCK_PICTURE, "--out", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], f"{CLOCK_PICTURE}: 160 x 48 pixels")
        self.assertIn("  look 1 (ink split in two classes): 1 line; the recognizer returns its items", lines)
        self.assertRegex(result.stdout, r"\n    line 1: x \d+-\d+, y \d+-\d+ \(\d+ x \d+\)\n"
                                        r"      network 1: \"12:34\" 0\.\d{4}  (\(settles the line\)|<- kept)\n")
        self.assertRegex(result.stdout, r"\n    \"12:34\" 0\.\d{4}: kept as \"12:34\" 0\.\d+\n")
        # The response it shows is the worker's own, byte for byte.
        self.assertIn("  response: " + worker_response(CLOCK_PICTURE), lines)
        self.assertIn(f"  annotated picture: {self.out / 'clock.inspect.png'}", lines)
        self.assertEqual(png_size_and_pixels(self.out / "clock.inspect.png"), (160, 48))

    def test_shows_every_network_of_a_line_that_the_first_does_not_settle_and_what_the_filter_drops(self):
        result = inspect("--out", self.out, MEDIA_BAR, CLOCK_WITH_SUFFIX)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Its monospaced minus sign is as long as a digit: each network's reading gives the hyphen-minus.
        panel = re.search(r"      network 1: \"-881:12\" 0\.\d{4}(  <- kept)?\n"
                          r"      network 2: \"-881:12\" 0\.\d{4}(  <- kept)?\n"
                          r"      network 3: \"-881:12\" 0\.\d{4}(  <- kept)?\n", result.stdout)
        self.assertIsNotNone(panel, result.stdout)
        self.assertEqual(panel.group(0).count("<- kept"), 1, panel.group(0))
        self.assertRegex(result.stdout, r"\n    \"12:34 \ufffd\" 0\.\d{4}: not a clock time\n")
        self.assertIn("  response: " + worker_response(MEDIA_BAR), result.stdout.splitlines())
        self.assertEqual(png_size_and_pixels(self.out / "0001.inspect.png"), (271, 103))

    def test_a_file_that_is_no_picture_gets_a_clear_message_and_a_failing_status(self):
        text = self.out / "notes.txt"
        text.write_text("no picture here\n")
        result = inspect(text, CLOCK_PICTURE, self.out / "missing.png", "--out", self.out)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"time-region-reader-inspect: {text}: not a picture that the worker reads", result.stderr)
        self.assertIn(f"time-region-reader-inspect: {self.out / 'missing.png'}: cannot read the file", result.stderr)
        self.assertFalse((self.out / "notes.inspect.png").exists())
        # The picture between them is inspected all the same.
        self.assertIn(f"{CLOCK_PICTURE}: 160 x 48 pixels", result.stdout)
        self.assertTrue((self.out / "clock.inspect.png").exists())

    def test_usage_errors_exit_with_status_two(self):
        for arguments in ([], ["--out"], ["--colour", str(CLOCK_PICTURE)]):
            with self.subTest(arguments=arguments):
                result = inspect(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: time-region-reader-inspect PICTURE... [--out DIR]", result.stderr)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
