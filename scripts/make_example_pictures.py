#!/usr/bin/python3
"""Writes examples/pictures/media_bar.png, the bundled example of a media player's bar: the track's title above
a play sign, the time played, a progress bar and the time left (with a minus sign, U+2212), light on dark, in
colour.

It shows more of the recognizer than the plain clock.png: a line of words that holds no clock time, an icon
beside a clock, two clocks in one picture and a bar that is no text. Run it with Debian's python3 (python3-pil, fonts-dejavu-core); the output is
committed. Usage: /usr/bin/python3 scripts/make_example_pictures.py [output folder]
"""

import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_SIZE = 20
CANVAS = (360, 90)
BACKGROUND = (32, 33, 38)
INK = (235, 235, 240)
ACCENT = (80, 170, 255)
TRACK = (90, 92, 100)
TITLE = (170, 172, 180)


def media_bar():
    picture = Image.new("RGB", CANVAS, BACKGROUND)
    draw = ImageDraw.Draw(picture)
    font = ImageFont.truetype(FONT_PATH, FONT_SIZE)
    # The title and the clocks each leave the rows under them free, for what an inspection writes there.
    title_font = ImageFont.truetype(FONT_PATH, 15)
    draw.text((14, 6), "Track 7", fill=TITLE, font=title_font)
    middle = 50
    draw.polygon([(14, middle - 9), (14, middle + 9), (29, middle)], fill=INK)  # the play sign
    played, left = "1:23", "\u22124:56"
    _, top, played_right, bottom = draw.textbbox((0, 0), played, font=font)
    origin_y = middle - (top + bottom) // 2
    draw.text((38, origin_y), played, fill=INK, font=font)
    left_width = draw.textbbox((0, 0), left, font=font)[2]
    left_x = CANVAS[0] - 12 - left_width
    draw.text((left_x, origin_y), left, fill=INK, font=font)
    bar_left, bar_right = 38 + played_right + 16, left_x - 16
    draw.rectangle([bar_left, middle - 2, bar_right, middle + 1], fill=TRACK)
    draw.rectangle([bar_left, middle - 2, bar_left + (bar_right - bar_left) * 2 // 9, middle + 1], fill=ACCENT)
    return picture


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "examples/pictures")
    folder.mkdir(parents=True, exist_ok=True)
    media_bar().save(folder / "media_bar.png", optimize=True)


if __name__ == "__main__":
    main()
