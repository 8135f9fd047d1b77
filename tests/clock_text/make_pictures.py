"""Renders the small pictures of tests/clock_text/pictures/ (committed; run again only to change them).
segment_display_in_bezel.png and glyph_glued_to_clock_on_texture.png are not made here: they are pictures
0564 and 0096 of bench/pictures; nor are lcd_segments_apart.png and time_of_day_with_suffix_in_frame.png,
pictures 0044 (Qt's LCD number) and 0115 (xclock) of bench/sets/apps/displays-dev, and
time_of_day_stamp_in_a_log.png, picture 0089 (rxvt-unicode) of bench/sets/apps/terminals-dev.

    /usr/bin/python3 tests/clock_text/make_pictures.py
"""

import os
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pictures")
FONTS = "/usr/share/fonts/truetype"
SANS = f"{FONTS}/dejavu/DejaVuSans.ttf"
LIBERATION = f"{FONTS}/liberation2/LiberationSans-Regular.ttf"
SEGMENT = f"{FONTS}/dseg/DSEG7Classic-Regular.ttf"
CARLITO = f"{FONTS}/crosextra/Carlito-Regular.ttf"
ROBOTO = f"{FONTS}/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"

# name, size, texts as (x, y, text), font, font size, text grey, background grey
PICTURES = [
    ("clock_dark_on_light", (160, 48), [(12, 8, "12:34")], SANS, 26, 20, 250),
    ("minus_light_on_dark", (160, 48), [(12, 8, "\u22123:05")], SANS, 26, 235, 35),
    ("en_dash_fraction", (200, 48), [(12, 10, "\u20131:02.5")], LIBERATION, 24, 30, 240),
    ("seven_segment", (180, 56), [(12, 10, "12:34")], SEGMENT, 28, 40, 215),
    ("small_clock", (70, 24), [(6, 5, "4:05")], SANS, 12, 0, 255),
    ("clock_with_suffix", (220, 48), [(12, 8, "12:34 PM")], SANS, 26, 20, 250),
    # In capitals: a word in lowercase letters is found but not read (kMinLowercaseLetters, line_finding.cpp).
    ("word", (200, 48), [(12, 8, "VOLUME")], SANS, 26, 20, 250),
    ("two_clocks_apart", (400, 48), [(12, 8, "1:00"), (260, 8, "2:30")], SANS, 26, 20, 250),
    ("label_above_clock", (160, 90), [(12, 6, "Lap"), (12, 46, "0:42")], SANS, 26, 20, 250),
    ("blank", (160, 48), [], SANS, 26, 20, 128),
    ("icon_beside_clock", (200, 48), [(12, 8, "\u25b6 4:02")], SANS, 26, 20, 250),
    ("glyph_glued_to_clock", (200, 48), [(12, 8, "#12:34")], SANS, 26, 20, 250),
    ("small_semicolon", (72, 29), [(24, 7, "12;34")], CARLITO, 11, 190, 20),  # the tail is a pixel or two
    ("small_colon", (72, 29), [(24, 7, "12:34")], CARLITO, 11, 190, 20),
]

# name: the grain's spread either way, for pictures drawn like the others over a grainy background
GRAIN = {"clock_on_grain": 40}

PICTURES.append(("clock_on_grain", (150, 40), [(16, 8, "7:17")], SANS, 20, 40, 175))

for name, size, texts, font_path, font_size, fg, bg in PICTURES:
    picture = Image.new("L", size, bg)
    draw = ImageDraw.Draw(picture)
    font = ImageFont.truetype(font_path, font_size)
    for x, y, text in texts:
        draw.text((x, y), text, font=font, fill=fg)
    if name in GRAIN:
        spread = GRAIN[name]
        noise = random.Random(name)
        picture.putdata([v if v != bg else max(0, min(255, v + noise.randint(-spread, spread))) for v in picture.getdata()])
    picture.save(os.path.join(HERE, name + ".png"), optimize=True)

# A glyph glued to a small clock, blurred: the x's ink is faint at its edge.
picture = Image.new("L", (46, 32), 180)
ImageDraw.Draw(picture).text((6, 8), "x12:34", font=ImageFont.truetype(ROBOTO, 12), fill=60)
picture.filter(ImageFilter.GaussianBlur(0.6)).save(os.path.join(HERE, "glyph_glued_to_blurred_clock.png"), optimize=True)

# A clock face drawn close before a clock, light on dark: the gap between them is less than the network reads
# as a blank, but wide enough to part an icon from the text.
picture = Image.new("L", (96, 35), 60)
draw = ImageDraw.Draw(picture)
face = (8, 9, 20, 21)
draw.ellipse(face, outline=230, width=1)
draw.line([(14, 15), (14, 11)], fill=230, width=1)
draw.line([(14, 15), (17, 15)], fill=230, width=1)
bold = ImageFont.truetype(f"{FONTS}/dejavu/DejaVuSans-Bold.ttf", 16)
draw.text((25, 9 - bold.getbbox("9:49")[1]), "9:49", font=bold, fill=230)
picture.save(os.path.join(HERE, "clock_face_close_to_clock.png"), optimize=True)
