#!/usr/bin/python3
"""Writes the small pictures under tests/fixtures/formats/ that the worker's black-box tests decode.

Each single-picture file shows the clock time 12:34 in 40 px DejaVu Sans, dark on white, so that a test can
tell a picture that decoded into its real pixels from one that merely decoded. The multi-frame files put a
different time on their second frame or page, to show which one the worker reads.

Run it with Debian's python3 (python3-pil, fonts-dejavu-core); the output is committed, so the tests do not
need it. Usage: /usr/bin/python3 scripts/make_format_fixtures.py [output folder]
"""

import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_SIZE = 40
CANVAS = (180, 64)
INK = 20
PAPER = 255


def picture_of(text):
    """A grayscale picture of `text` centred on white; an empty text gives a blank picture."""
    picture = Image.new("L", CANVAS, PAPER)
    if text:
        draw = ImageDraw.Draw(picture)
        font = ImageFont.truetype(FONT_PATH, FONT_SIZE)
        left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
        origin = ((CANVAS[0] - (right - left)) // 2 - left, (CANVAS[1] - (bottom - top)) // 2 - top)
        draw.text(origin, text, fill=INK, font=font)
    return picture


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "tests/fixtures/formats")
    folder.mkdir(parents=True, exist_ok=True)
    clock = picture_of("12:34")
    other = picture_of("56:07")
    blank = picture_of("")
    # Two-level pictures keep the uncompressed formats down to a few KB.
    clock_bilevel = clock.point(lambda value: 255 if value > 128 else 0).convert("1", dither=Image.Dither.NONE)

    clock.save(folder / "clock.png", optimize=True)
    clock.save(folder / "clock.jpg", quality=90)
    clock.save(folder / "clock.gif")
    clock.save(folder / "clock.tif", compression="tiff_deflate")
    clock.save(folder / "clock.webp", lossless=True)
    clock.save(folder / "clock.jp2")
    clock_bilevel.save(folder / "clock.pbm")
    clock_bilevel.save(folder / "clock.bmp")

    clock.save(folder / "clock_then_other.gif", save_all=True, append_images=[other], duration=500, loop=0)
    blank.save(folder / "blank_then_clock.gif", save_all=True, append_images=[clock], duration=500, loop=0)
    clock.save(folder / "clock_then_other.tif", save_all=True, append_images=[other], compression="tiff_deflate")
    blank.save(folder / "blank.png", optimize=True)


if __name__ == "__main__":
    main()
