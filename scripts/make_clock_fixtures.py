#!/usr/bin/python3
"""Renders the small pictures that the clock-reading end-to-end tests and the latency benchmark send to the
worker: dark DejaVu Sans text on white, about 36 px high, so that they read the same with any reasonable
recognizer settings. The output is deterministic; the pictures are committed, and this script re-makes them.

Run with Debian's python3 (it has python3-pil): /usr/bin/python3 scripts/make_clock_fixtures.py
"""

import pathlib

from PIL import Image, ImageDraw, ImageFont

ROOT = pathlib.Path(__file__).resolve().parent.parent
FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MARGIN = 24
LINE_GAP = 28

# name -> lines of text, top to bottom (none: a blank picture)
TEST_PICTURES = {
    "time_12_34": ["12:34"],
    "time_minus_3_05": ["-3:05"],
    "time_1_02_5": ["1:02.5"],
    "two_times": ["08:15", "21:40"],
    "time_with_pm": ["12:34 PM"],
    "word": ["Score"],
    "blank": [],
}


def render_lines(lines, font_size, size=None):
    """The lines in black on a white greyscale canvas, left-aligned, with a margin all round. Without `size`
    the canvas fits the text; with it the text is centred on a canvas of that size."""
    font = ImageFont.truetype(FONT_PATH, font_size)
    boxes = [font.getbbox(line) for line in lines]
    line_height = font_size + LINE_GAP
    text_width = max((box[2] for box in boxes), default=0)
    text_height = line_height * len(lines) - LINE_GAP if lines else 0
    if size is None:
        size = (max(text_width + 2 * MARGIN, 160), max(text_height + 2 * MARGIN, 60))
    picture = Image.new("L", size, 255)
    draw = ImageDraw.Draw(picture)
    left = (size[0] - text_width) // 2
    top = (size[1] - text_height) // 2
    for index, line in enumerate(lines):
        draw.text((left, top + index * line_height), line, font=font, fill=0, anchor="lt")
    return picture


def save(picture, path):
    path.parent.mkdir(parents=True, exist_ok=True)
    picture.save(path, optimize=True)
    print(f"{path.relative_to(ROOT)}: {picture.size[0]}x{picture.size[1]}")


def main():
    for name, lines in TEST_PICTURES.items():
        save(render_lines(lines, 36), ROOT / "tests/fixtures/clock" / f"{name}.png")
    # The benchmark's two sizes: a tight crop of a clock and a larger screen region.
    save(render_lines(["12:34"], 20, size=(100, 30)), ROOT / "bench/latency/pictures/time_100x30.png")
    save(render_lines(["12:34.56"], 64, size=(400, 100)), ROOT / "bench/latency/pictures/time_400x100.png")


if __name__ == "__main__":
    main()
