#!/usr/bin/python3
"""Renders the accuracy picture set: screen-like crops of clock times, and pictures that must read nothing.

Every picture is what a user might select on a screen: a video player's position, a stopwatch, a countdown,
a game timer, with real anti-aliased text from Debian's font packages (FreeType through Pillow), on light,
dark, coloured, low-contrast, gradient, textured or photo-like backgrounds, sometimes with a shadow, an
outline or a badge behind it, sometimes damaged by JPEG, blur or down-then-up scaling, and laid out alone,
with a label, with an icon, as two times or beside a progress bar.

After them come segment displays drawn with Debian's fonts-dseg: LCDs (dark segments on grey-green or grey,
or backlit), LEDs (red, green, amber, cyan or white on black, some glowing) and screens drawing a segment font,
with or without the unlit segments showing faintly, sometimes in a bezel, with a label such as "LAP" above or
beside, and the same degradations; tagged style:seven-segment. They come from a random stream of their own
(seed + 7), so that the pictures before them stay the same whatever is done to them.

The output is deterministic for a given seed and font set. It writes the pictures and labels.jsonl into the
output folder (bench/pictures by default): one JSON object per line with the file name, the expected clock
texts in reading order (top to bottom, then left to right; empty for a picture that must read nothing), the
picture's size and its tags.

Usage: /usr/bin/python3 scripts/picture_set/generate.py [--out bench/pictures] [--seed 20261218] [--count 520]
           [--seven-segment-count 70]

Needs Debian's python3-pil, the font packages of FONT_CANDIDATES and, for the segment displays, fonts-dseg:
bash scripts/picture_set/install.sh installs them all.
"""

import argparse
import io
import json
import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

# Regular faces of the Debian font packages that scripts/picture_set/install.sh installs.
FONT_CANDIDATES = {
    "dejavu-sans": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "dejavu-sans-bold": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "dejavu-mono": "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "dejavu-serif": "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "dejavu-condensed": "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "liberation-sans": "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "liberation-sans-bold": "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "liberation-serif": "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "liberation-mono": "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "noto-mono": "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf",
    "free-sans": "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    "free-sans-bold": "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
    "free-serif": "/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
    "free-mono": "/usr/share/fonts/truetype/freefont/FreeMono.ttf",
    "roboto": "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
    "roboto-medium": "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf",
    "roboto-light": "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Light.ttf",
    "roboto-condensed": "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf",
    "open-sans": "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
    "open-sans-semibold": "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf",
    "lato": "/usr/share/fonts/truetype/lato/Lato-Regular.ttf",
    "lato-bold": "/usr/share/fonts/truetype/lato/Lato-Bold.ttf",
    "cantarell": "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
    "arimo": "/usr/share/fonts/truetype/croscore/Arimo-Regular.ttf",
    "tinos": "/usr/share/fonts/truetype/croscore/Tinos-Regular.ttf",
    "cousine": "/usr/share/fonts/truetype/croscore/Cousine-Regular.ttf",
    "carlito": "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
    "hack": "/usr/share/fonts/truetype/hack/Hack-Regular.ttf",
    "inconsolata": "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf",
    "jetbrains-mono": "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
}

SIGNS = ["-", "\u2212", "\u2013"]
LABEL_WORDS = ["Elapsed", "Remaining", "Time left", "LAP 2", "Countdown", "Duration", "Position", "Best",
               "Timer", "Round 3", "Split", "Next wave", "Total", "Respawn", "Track 4", "Live"]
FAR_LABELS = ["Lap 3", "Stage", "Time", "Run", "Boss", "Song", "Now", "Ends in"]
OTHER_TEXTS = ["Settings", "Volume 80%", "Page 12 of 40", "Level 7", "Score 12345", "Hello world", "Pause",
               "Next episode", "Loading...", "HD 1080p", "Subtitles", "x2.0 speed", "Chapter IV", "OK",
               "Download", "Ready", "Paused", "Menu"]
NEAR_MISSES = ["12:34 PM", "9:41 AM", "07:15 pm", "1234", "12.34", "3.05", "12:3", "1:234", "12:34:56",
               "1:02:33", "2024-05-12", "v1.2.3", "12/34", "x12:34", "1:23s", "12;34", "45 min", "#12:34",
               "1:02.5445", "12:34h", "00:00:01"]


class Fonts:
    """The installed fonts, each with the signs it can draw."""

    def __init__(self):
        self.names = []
        self.paths = {}
        self.signs = {}
        for name, path in FONT_CANDIDATES.items():
            if not os.path.exists(path):
                continue
            self.names.append(name)
            self.paths[name] = path
            self.signs[name] = [sign for sign in SIGNS if has_glyph(path, sign)]
        if len(self.names) < 8:
            sys.exit("too few fonts installed: run scripts/picture_set/install.sh")

    def load(self, name, size):
        return ImageFont.truetype(self.paths[name], size)


def has_glyph(path, char):
    """True when the font draws `char` with a glyph of its own rather than its missing-glyph box."""
    font = ImageFont.truetype(path, 40)
    missing = font.getmask("\uffff").getbbox(), bytes(font.getmask("\uffff"))
    drawn = font.getmask(char).getbbox(), bytes(font.getmask(char))
    return drawn[0] is not None and drawn != missing


# ---------------------------------------------------------------------------------------------- texts


def clock_text(rng, signs, tags):
    """A random text of the clock form, tagged by the form's parts."""
    lead_count = rng.choices([1, 2, 3], weights=[40, 45, 15])[0]
    if lead_count == 1:
        lead = str(rng.randint(0, 9))
    elif lead_count == 2:
        lead = "%02d" % rng.randint(0, 59) if rng.random() < 0.4 else str(rng.randint(10, 99))
    else:
        lead = str(rng.randint(100, 999))
    text = "%s:%02d" % (lead, rng.randint(0, 59))
    tags.add("form:lead%d" % lead_count)
    roll = rng.random()
    if roll < 0.22:
        digits = rng.choice([1, 2, 3])
        separator = "." if rng.random() < 0.6 else ","
        text += separator + "".join(str(rng.randint(0, 9)) for _ in range(digits))
        tags.add("form:fraction-comma" if separator == "," else "form:fraction-stop")
    if signs and rng.random() < 0.25:
        sign = rng.choice(signs)
        text = sign + text
        tags.add({"-": "form:sign-hyphen", "\u2212": "form:sign-minus", "\u2013": "form:sign-endash"}[sign])
    return text


# ---------------------------------------------------------------------------------------------- colours


def luminance(colour):
    def channel(c):
        c /= 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = colour[:3]
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = sorted([luminance(a), luminance(b)], reverse=True)
    return (la + 0.05) / (lb + 0.05)


def hsv(rng, s_range, v_range):
    import colorsys

    h = rng.random()
    s = rng.uniform(*s_range)
    v = rng.uniform(*v_range)
    return tuple(int(255 * c) for c in colorsys.hsv_to_rgb(h, s, v))


def grey(level):
    return (level, level, level)


# ---------------------------------------------------------------------------------------------- backgrounds


def fill_background(rng, theme, size):
    """The background picture of a theme and the colour of text drawn on it."""
    width, height = size
    if theme == "light":
        bg = grey(rng.randint(232, 255)) if rng.random() < 0.7 else hsv(rng, (0.02, 0.12), (0.92, 1.0))
        fg = grey(rng.randint(0, 70)) if rng.random() < 0.7 else hsv(rng, (0.5, 1.0), (0.2, 0.5))
        return Image.new("RGB", size, bg), fg
    if theme == "dark":
        bg = grey(rng.randint(0, 45)) if rng.random() < 0.7 else hsv(rng, (0.2, 0.6), (0.08, 0.2))
        fg = grey(rng.randint(200, 255)) if rng.random() < 0.7 else hsv(rng, (0.1, 0.6), (0.85, 1.0))
        return Image.new("RGB", size, bg), fg
    if theme == "colour":
        bg = hsv(rng, (0.55, 1.0), (0.35, 0.95))
        fg = (255, 255, 255) if contrast(bg, (255, 255, 255)) > contrast(bg, (0, 0, 0)) else (20, 20, 20)
        if rng.random() < 0.3:
            fg = hsv(rng, (0.0, 0.3), (0.95, 1.0)) if fg[0] > 128 else hsv(rng, (0.5, 1.0), (0.05, 0.2))
        return Image.new("RGB", size, bg), fg
    if theme == "low-contrast":
        # Still readable to a person: a contrast ratio of about 1.8 to 2.6.
        for _ in range(100):
            bg = hsv(rng, (0.0, 0.4), (0.15, 0.95))
            fg = hsv(rng, (0.0, 0.4), (0.15, 0.95))
            if 1.8 <= contrast(bg, fg) <= 2.6:
                return Image.new("RGB", size, bg), fg
        return Image.new("RGB", size, grey(120)), grey(200)
    if theme == "gradient":
        dark_text = rng.random() < 0.5
        v_range = (0.7, 1.0) if dark_text else (0.05, 0.4)
        a = hsv(rng, (0.0, 0.8), v_range)
        b = hsv(rng, (0.0, 0.8), v_range)
        picture = gradient(size, a, b, rng.random() < 0.6)
        fg = grey(rng.randint(0, 40)) if dark_text else grey(rng.randint(215, 255))
        return picture, fg
    if theme == "textured":
        dark_text = rng.random() < 0.5
        base = hsv(rng, (0.0, 0.5), (0.75, 0.95) if dark_text else (0.08, 0.3))
        picture = texture(rng, size, base)
        fg = grey(rng.randint(0, 40)) if dark_text else grey(rng.randint(220, 255))
        return picture, fg
    if theme == "photo":
        picture = photo_like(rng, size)
        mean = picture.resize((1, 1), Image.BOX).getpixel((0, 0))
        fg = (255, 255, 255) if luminance(mean) < 0.35 else (15, 15, 15)
        if rng.random() < 0.25:
            fg = (255, 230, 80) if fg[0] > 128 else fg
        return picture, fg
    raise ValueError(theme)


def gradient(size, a, b, horizontal):
    width, height = size
    line = Image.new("RGB", (256, 1))
    for x in range(256):
        t = x / 255.0
        line.putpixel((x, 0), tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3)))
    if horizontal:
        return line.resize((width, height), Image.BILINEAR)
    return line.transpose(Image.ROTATE_90).resize((width, height), Image.BILINEAR)


def texture(rng, size, base):
    width, height = size
    kind = rng.choice(["noise", "stripes", "checks", "dots"])
    picture = Image.new("RGB", size, base)
    draw = ImageDraw.Draw(picture)
    amplitude = rng.randint(12, 30)
    if kind == "noise":
        noise = Image.effect_noise(size, amplitude)
        return ImageChops.add(picture, Image.merge("RGB", [noise] * 3), 1.0, -128)
    period = rng.randint(3, 9)
    other = shade_colour(base, amplitude)
    if kind == "stripes":
        for x in range(-height, width, period * 2):
            draw.polygon([(x, 0), (x + period, 0), (x + period + height, height), (x + height, height)], fill=other)
    elif kind == "checks":
        for y in range(0, height, period):
            for x in range((y // period) % 2 * period, width, period * 2):
                draw.rectangle([x, y, x + period - 1, y + period - 1], fill=other)
    else:
        for y in range(0, height, period):
            for x in range(0, width, period):
                draw.ellipse([x, y, x + 1, y + 1], fill=other)
    return picture


def shade_colour(colour, amount):
    direction = -1 if luminance(colour) > 0.4 else 1
    return tuple(max(0, min(255, c + direction * amount)) for c in colour)


def photo_like(rng, size):
    """Soft blobs of colour and a little grain, like a frame of video behind an overlay."""
    width, height = size
    picture = Image.new("RGB", size, hsv(rng, (0.2, 0.8), (0.1, 0.9)))
    draw = ImageDraw.Draw(picture)
    for _ in range(rng.randint(6, 14)):
        radius = rng.randint(max(4, height // 4), max(8, height))
        x, y = rng.randint(0, width), rng.randint(0, height)
        draw.ellipse([x - radius, y - radius, x + radius, y + radius], fill=hsv(rng, (0.2, 0.9), (0.1, 0.95)))
    picture = picture.filter(ImageFilter.GaussianBlur(max(2, height // 6)))
    grain = Image.effect_noise(size, 20).convert("RGB")
    return Image.blend(picture, grain, 0.08)


# ---------------------------------------------------------------------------------------------- drawing


class Scene:
    """Items placed on an unbounded plane; rendered once the picture's extent is known."""

    def __init__(self):
        self.items = []  # (kind, box, payload)

    def add_text(self, text, font, x, y, role="clock"):
        left, top, right, bottom = font.getbbox(text)
        box = (x + left, y + top, x + right, y + bottom)
        self.items.append(("text", box, (text, font, x, y, role)))
        return box

    def add_shape(self, kind, box, payload=None):
        self.items.append((kind, box, payload))
        return box

    def extent(self):
        boxes = [item[1] for item in self.items]
        return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
                max(b[3] for b in boxes))


def draw_icon(draw, kind, box, colour):
    left, top, right, bottom = box
    w, h = right - left, bottom - top
    if kind == "play":
        draw.polygon([(left, top), (right, top + h / 2), (left, bottom)], fill=colour)
    elif kind == "pause":
        bar = w / 3
        draw.rectangle([left, top, left + bar, bottom], fill=colour)
        draw.rectangle([right - bar, top, right, bottom], fill=colour)
    elif kind == "clock":
        stroke = max(1, int(w / 9))
        draw.ellipse(box, outline=colour, width=stroke)
        cx, cy = left + w / 2, top + h / 2
        draw.line([(cx, cy), (cx, top + h * 0.22)], fill=colour, width=stroke)
        draw.line([(cx, cy), (left + w * 0.75, cy)], fill=colour, width=stroke)
    elif kind == "hourglass":
        draw.polygon([(left, top), (right, top), (left, bottom), (right, bottom)], fill=colour)
    elif kind == "dot":
        draw.ellipse([left + w * 0.2, top + h * 0.2, right - w * 0.2, bottom - h * 0.2], fill=(230, 40, 40))
    else:  # speaker
        draw.rectangle([left, top + h * 0.3, left + w * 0.35, bottom - h * 0.3], fill=colour)
        draw.polygon([(left + w * 0.35, top + h * 0.3), (right - w * 0.3, top), (right - w * 0.3, bottom),
                      (left + w * 0.35, bottom - h * 0.3)], fill=colour)


def render(rng, scene, theme, effect, scale):
    """Draws the scene on its theme's background with a margin like a user's loose selection."""
    left, top, right, bottom = scene.extent()
    margin_x = rng.randint(3, 24) * scale
    margin_y = rng.randint(2, 14) * scale
    size = (int(right - left + 2 * margin_x), int(bottom - top + 2 * margin_y))
    picture, text_colour = fill_background(rng, theme, size)
    fg = text_colour
    dx, dy = margin_x - left, margin_y - top
    draw = ImageDraw.Draw(picture)
    badge_colour = hsv(rng, (0.5, 1.0), (0.4, 0.9)) if rng.random() < 0.6 else grey(rng.randint(20, 60))
    badge_fg = (255, 255, 255) if contrast(badge_colour, (255, 255, 255)) > 3 else (15, 15, 15)
    for kind, box, payload in scene.items:
        shifted = (box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy)
        if kind == "text":
            text, font, x, y, role = payload
            position = (x + dx, y + dy)
            fg = text_colour
            if effect == "badge" and role == "clock":
                pad = max(2, font.size // 5)
                draw.rounded_rectangle([shifted[0] - pad * 2, shifted[1] - pad, shifted[2] + pad * 2,
                                        shifted[3] + pad], radius=pad * 2, fill=badge_colour)
                fg = badge_fg
            if effect == "shadow":
                offset = max(1, font.size // 14)
                shadow = Image.new("L", size, 0)
                ImageDraw.Draw(shadow).text((position[0] + offset, position[1] + offset), text, font=font, fill=200)
                shadow = shadow.filter(ImageFilter.GaussianBlur(max(0.5, font.size / 30)))
                picture.paste((0, 0, 0) if luminance(fg) > 0.3 else (255, 255, 255), (0, 0), shadow)
                draw = ImageDraw.Draw(picture)
            if effect == "outline":
                stroke = max(1, font.size // 16)
                stroke_fill = (0, 0, 0) if luminance(fg) > 0.3 else (255, 255, 255)
                draw.text(position, text, font=font, fill=fg, stroke_width=stroke, stroke_fill=stroke_fill)
            else:
                draw.text(position, text, font=font, fill=fg)
        elif kind == "icon":
            draw_icon(draw, payload, shifted, text_colour)
        elif kind == "bar":
            fraction = rng.uniform(0.1, 0.9)
            fg = text_colour
            track = shade_colour(fg, 150) if rng.random() < 0.5 else tuple(c // 2 + 60 for c in fg)
            draw.rounded_rectangle(shifted, radius=max(1, (shifted[3] - shifted[1]) // 2), fill=track)
            filled = (shifted[0], shifted[1], shifted[0] + (shifted[2] - shifted[0]) * fraction, shifted[3])
            draw.rounded_rectangle(filled, radius=max(1, (shifted[3] - shifted[1]) // 2),
                                   fill=(230, 40, 40) if rng.random() < 0.5 else fg)
    return picture


def degrade(rng, picture, degradation, scale):
    """Applies one degradation; returns the picture and, for JPEG, the encoded bytes to store."""
    if degradation == "blur":
        return picture.filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 1.1) * scale)), None
    if degradation == "rescale":
        factor = rng.uniform(0.5, 0.75)
        small = picture.resize((max(1, int(picture.width * factor)), max(1, int(picture.height * factor))),
                               rng.choice([Image.BILINEAR, Image.BOX, Image.NEAREST]))
        return small.resize(picture.size, rng.choice([Image.BILINEAR, Image.BICUBIC, Image.NEAREST])), None
    if degradation == "jpeg":
        buffer = io.BytesIO()
        picture.save(buffer, "JPEG", quality=rng.randint(25, 60))
        return picture, buffer.getvalue()
    return picture, None


# ---------------------------------------------------------------------------------------------- layouts


def line_height(font):
    ascent, descent = font.getmetrics()
    return ascent + descent


def layout_scene(rng, layout, texts, font, label_font, scale):
    """Places the clock texts (and a label, icon or bar) of a layout; returns the scene."""
    scene = Scene()
    size = font.size
    if layout in ("single", "negative"):
        scene.add_text(texts[0], font, 0, 0)
    elif layout in ("label-above", "label-below"):
        label = rng.choice(LABEL_WORDS)
        gap = int(size * rng.uniform(0.15, 0.6))
        label_box = label_font.getbbox(label)
        time_box = font.getbbox(texts[0])
        align = rng.choice(["left", "centre"])
        label_x = 0 if align == "left" else ((time_box[2] - time_box[0]) - (label_box[2] - label_box[0])) // 2
        if layout == "label-above":
            box = scene.add_text(label, label_font, label_x, 0, "label")
            scene.add_text(texts[0], font, 0, box[3] + gap - time_box[1])
        else:
            box = scene.add_text(texts[0], font, 0, 0)
            scene.add_text(label, label_font, label_x, box[3] + gap - label_box[1], "label")
    elif layout == "icon":
        box = font.getbbox(texts[0])
        icon_size = int((box[3] - box[1]) * rng.uniform(0.8, 1.2))
        gap = int(size * rng.uniform(0.25, 0.9))
        kind = rng.choice(["play", "pause", "clock", "hourglass", "dot", "speaker"])
        icon_top = box[1] + ((box[3] - box[1]) - icon_size) // 2
        if rng.random() < 0.75:
            scene.add_shape("icon", (0, icon_top, icon_size, icon_top + icon_size), kind)
            scene.add_text(texts[0], font, icon_size + gap - box[0], 0)
        else:
            text_box = scene.add_text(texts[0], font, 0, 0)
            scene.add_shape("icon", (text_box[2] + gap, icon_top, text_box[2] + gap + icon_size,
                                     icon_top + icon_size), kind)
    elif layout == "two-lines":
        box = scene.add_text(texts[0], font, 0, 0)
        second = font.getbbox(texts[1])
        scene.add_text(texts[1], font, rng.choice([0, (box[2] - box[0]) - (second[2] - second[0])]),
                       box[3] + int(size * rng.uniform(0.2, 0.7)) - second[1])
    elif layout == "two-far":
        box = scene.add_text(texts[0], font, 0, 0)
        scene.add_text(texts[1], font, box[2] + int(size * rng.uniform(3, 9)), 0)
    elif layout == "progress":
        box = scene.add_text(texts[0], font, 0, 0)
        bar_height = max(2, int(size * rng.uniform(0.15, 0.35)))
        mid = (box[1] + box[3]) // 2
        gap = int(size * rng.uniform(0.5, 1.2))
        bar_length = int(size * rng.uniform(4, 12))
        if len(texts) == 2:
            scene.add_shape("bar", (box[2] + gap, mid - bar_height // 2, box[2] + gap + bar_length,
                                    mid - bar_height // 2 + bar_height))
            scene.add_text(texts[1], font, box[2] + 2 * gap + bar_length, 0)
        else:
            below = box[3] + int(size * 0.4)
            scene.add_shape("bar", (box[0], below, box[0] + max(bar_length, box[2] - box[0]), below + bar_height))
    elif layout == "far-label":
        label = rng.choice(FAR_LABELS)
        box = scene.add_text(label, label_font, 0, 0, "label")
        time_box = font.getbbox(texts[0])
        scene.add_text(texts[0], font, box[2] + int(size * rng.uniform(2.5, 8)), box[1] - time_box[1])
    else:
        raise ValueError(layout)
    return scene


POSITIVE_LAYOUTS = [("single", 34), ("label-above", 8), ("label-below", 8), ("icon", 12), ("two-lines", 9),
                    ("two-far", 9), ("progress", 10), ("far-label", 10)]
THEMES = [("light", 22), ("dark", 22), ("colour", 14), ("low-contrast", 9), ("gradient", 11), ("textured", 10),
          ("photo", 12)]
EFFECTS = [("none", 70), ("shadow", 10), ("outline", 10), ("badge", 10)]
DEGRADATIONS = [("none", 70), ("jpeg", 12), ("blur", 9), ("rescale", 9)]
NEGATIVE_KINDS = [("other-text", 35), ("near-miss", 45), ("blank", 20)]


def pick(rng, table):
    return rng.choices([name for name, _ in table], weights=[weight for _, weight in table])[0]


def nominal_size(rng):
    """Text size in CSS pixels: mostly the small sizes of on-screen timers."""
    band = rng.choices(["small", "medium", "large"], weights=[50, 32, 18])[0]
    if band == "small":
        return rng.randint(10, 16)
    if band == "medium":
        return rng.randint(17, 32)
    return rng.randint(33, 72)


def size_tag(size):
    return "size:10-16" if size <= 16 else "size:17-32" if size <= 32 else "size:33-72"


def make_picture(rng, fonts, negative):
    tags = set()
    font_name = rng.choice(fonts.names)
    size = nominal_size(rng)
    scale = 2 if rng.random() < 0.3 else 1
    font = fonts.load(font_name, size * scale)
    label_font = fonts.load(font_name if rng.random() < 0.6 else rng.choice(fonts.names),
                            max(9, int(size * rng.uniform(0.6, 1.0))) * scale)
    theme = pick(rng, THEMES)
    effect = pick(rng, EFFECTS)
    degradation = pick(rng, DEGRADATIONS)
    if theme == "photo" and effect == "none" and rng.random() < 0.5:
        effect = rng.choice(["shadow", "outline"])
    tags.update({"font:" + font_name, size_tag(size), "scale:%d" % scale, "theme:" + theme, "effect:" + effect,
                 "degrade:" + degradation})
    if negative:
        kind = pick(rng, NEGATIVE_KINDS)
        tags.update({"negative", "negative:" + kind})
        expected = []
        if kind == "blank":
            scene = Scene()
            extra = rng.random()
            if extra < 0.3:
                scene.add_shape("icon", (0, 0, size * scale, size * scale), rng.choice(["play", "pause", "clock"]))
            elif extra < 0.5:
                scene.add_shape("bar", (0, 0, size * scale * 8, max(2, size * scale // 4)))
            else:
                scene.add_shape("none", (0, 0, size * scale * rng.randint(3, 8), size * scale))
        else:
            text = rng.choice(OTHER_TEXTS if kind == "other-text" else NEAR_MISSES)
            scene = layout_scene(rng, "negative", [text], font, label_font, scale)
        layout = "negative"
    else:
        layout = pick(rng, POSITIVE_LAYOUTS)
        tags.update({"positive", "layout:" + layout})
        count = 2 if layout in ("two-lines", "two-far") or (layout == "progress" and rng.random() < 0.6) else 1
        expected = [clock_text(rng, fonts.signs[font_name], tags) for _ in range(count)]
        scene = layout_scene(rng, layout, expected, font, label_font, scale)
    picture = render(rng, scene, theme, effect, scale)
    picture, jpeg = degrade(rng, picture, degradation, scale)
    return picture, jpeg, expected, sorted(tags)


# ---------------------------------------------------------------------------------------------- seven-segment

# Debian's fonts-dseg: segment displays whose glyphs all share one cell width, so that a string of "8" (or "~",
# every segment of a fourteen-segment cell) drawn faintly under the lit text shows the unlit segments of the
# same cells. "!" is a blank cell; a space is as narrow as the colon; the full stop takes no width of its own
# and sits between two cells.
SEVEN_SEGMENT_FOLDER = "/usr/share/fonts/truetype/dseg"
SEVEN_SEGMENT_FONTS = [
    ("dseg7-classic", "DSEG7Classic-Regular.ttf", 3),
    ("dseg7-classic-bold", "DSEG7Classic-Bold.ttf", 3),
    ("dseg7-classic-italic", "DSEG7Classic-Italic.ttf", 3),
    ("dseg7-classic-bold-italic", "DSEG7Classic-BoldItalic.ttf", 2),
    ("dseg7-classic-light", "DSEG7Classic-Light.ttf", 2),
    ("dseg7-classic-mini", "DSEG7ClassicMini-Regular.ttf", 1),
    ("dseg7-modern", "DSEG7Modern-Regular.ttf", 3),
    ("dseg7-modern-bold", "DSEG7Modern-Bold.ttf", 3),
    ("dseg7-modern-italic", "DSEG7Modern-Italic.ttf", 3),
    ("dseg7-modern-light", "DSEG7Modern-Light.ttf", 2),
    ("dseg7-modern-mini-bold", "DSEG7ModernMini-Bold.ttf", 1),
    ("dseg14-classic", "DSEG14Classic-Regular.ttf", 2),
    ("dseg14-modern", "DSEG14Modern-Regular.ttf", 1),
    ("dseg14-modern-italic", "DSEG14Modern-Italic.ttf", 1),
]
SEVEN_SEGMENT_LABELS = ["LAP", "TIMER", "SPLIT", "ALARM", "TOTAL", "BEST", "COUNT", "REMAIN", "SET", "ROUND",
                        "STOP", "RUN", "LEFT", "TIME"]
SEVEN_SEGMENT_THEMES = [("lcd-green", 16), ("lcd-grey", 14), ("lcd-backlit", 8), ("led-red", 12),
                        ("led-green", 8), ("led-amber", 8), ("led-cyan", 6), ("led-white", 6), ("screen-light", 8),
                        ("screen-dark", 8)]
LED_COLOURS = {"red": [(255, 36, 24), (235, 20, 30), (255, 70, 50)], "green": [(60, 255, 80), (0, 230, 90)],
               "amber": [(255, 170, 0), (255, 192, 40)], "cyan": [(40, 230, 255), (0, 210, 230)],
               "white": [(235, 240, 255), (255, 250, 232)]}
SEVEN_SEGMENT_LAYOUTS = [("single", 46), ("label-above", 15), ("label-beside", 15), ("two-lines", 12),
                         ("two-far", 12)]
SEVEN_SEGMENT_DEGRADATIONS = [("none", 58), ("jpeg", 15), ("blur", 14), ("rescale", 13)]
SEVEN_SEGMENT_NEGATIVES = [("no-colon", 4), ("ghost-only", 3), ("date", 2), ("placeholder", 1),
                           ("with-seconds", 1)]


class SevenSegmentFonts:
    """The installed segment-display fonts, and the ordinary fonts that labels printed beside them use."""

    def __init__(self, fonts):
        self.ordinary = fonts
        self.table = [(name, os.path.join(SEVEN_SEGMENT_FOLDER, file), weight)
                      for name, file, weight in SEVEN_SEGMENT_FONTS]
        missing = [path for _, path, _ in self.table if not os.path.exists(path)]
        if missing:
            sys.exit("fonts-dseg is not installed (missing %s): install it with "
                     "bash scripts/picture_set/install.sh, "
                     "or leave these pictures out with --seven-segment-count 0" % missing[0])
        self.paths = {name: path for name, path, _ in self.table}

    def pick(self, rng):
        return rng.choices([name for name, _, _ in self.table], weights=[weight for _, _, weight in self.table])[0]

    def load(self, name, size):
        return ImageFont.truetype(self.paths[name], size)


def lit_and_ghost(text, fourteen):
    """The lit cells of a display text and the unlit segments under them, cell for cell."""
    every_segment = "~" if fourteen else "8"
    return text, "".join(c if c in ":." else every_segment for c in text)


def pad_cells(rng, text):
    """The text right-aligned in a display that sometimes has more lead cells than it needs."""
    return "!" * rng.choices([0, 1, 2], weights=[65, 28, 7])[0] + text


def seven_segment_clock(rng, tags):
    """A clock text of the forms segment displays can draw: "-" as the sign and "." before a fraction."""
    lead_count = rng.choices([1, 2, 3], weights=[40, 45, 15])[0]
    if lead_count == 1:
        lead = str(rng.randint(0, 9))
    elif lead_count == 2:
        lead = "%02d" % rng.randint(0, 59) if rng.random() < 0.5 else str(rng.randint(10, 99))
    else:
        lead = str(rng.randint(100, 999))
    text = "%s:%02d" % (lead, rng.randint(0, 59))
    tags.add("form:lead%d" % lead_count)
    if rng.random() < 0.3:
        digits = rng.choices([1, 2, 3], weights=[35, 50, 15])[0]
        text += "." + "".join(str(rng.randint(0, 9)) for _ in range(digits))
        tags.add("form:fraction-stop")
    if rng.random() < 0.15:
        text = "-" + text
        tags.add("form:sign-hyphen")
    return text


def seven_segment_negative(rng, kind):
    """A display text that is not a clock time."""
    if kind == "no-colon":
        if rng.random() < 0.5:
            return "%04d" % rng.randint(0, 9999) if rng.random() < 0.5 else str(rng.randint(1000, 9999))
        return "%d.%02d" % (rng.randint(0, 99), rng.randint(0, 99))
    if kind == "ghost-only":
        return rng.choice(["!!:!!", "!!:!!", "!!!:!!", "!!:!!.!!"])
    if kind == "date":
        return "%02d-%02d" % (rng.randint(1, 31), rng.randint(1, 12))
    if kind == "placeholder":
        return rng.choice(["--:--", "-:--", "--:--.--"])
    return "%02d:%02d:%02d" % (rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))


def mix(a, b, t):
    """The colour a fraction t of the way from a to b."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def jitter(rng, colour, amount):
    return tuple(max(0, min(255, c + rng.randint(-amount, amount))) for c in colour)


def seven_segment_palette(rng, theme):
    """The display's background maker, its lit colour, and the colour of the unlit segments."""
    if theme.startswith("lcd-"):
        if theme == "lcd-green":
            base = (rng.randint(150, 185), rng.randint(172, 200), rng.randint(130, 158))
            lit = (rng.randint(25, 55), rng.randint(35, 65), rng.randint(25, 50))
        elif theme == "lcd-grey":
            level = rng.randint(170, 215)
            base = jitter(rng, (level, level, level - rng.randint(0, 12)), 5)
            lit = grey(rng.randint(15, 55))
        elif rng.random() < 0.5:  # backlit, negative: light segments on a blue or black glass
            base = rng.choice([(20, 40, 150), (10, 30, 110), (15, 15, 20), (40, 20, 90)])
            lit = rng.choice([(210, 235, 255), (245, 245, 245), (150, 255, 230), (255, 200, 90)])
        else:  # backlit, positive: dark segments on an amber, green or blue backlight
            base = rng.choice([(240, 170, 50), (150, 220, 60), (120, 190, 250), (250, 250, 240)])
            lit = grey(rng.randint(10, 40))
        ghost = mix(base, lit, rng.uniform(0.06, 0.18))

        def background(size):
            picture = gradient(size, jitter(rng, base, 6), jitter(rng, base, 6), rng.random() < 0.3)
            noise = Image.effect_noise(size, rng.randint(2, 7))
            return ImageChops.add(picture, Image.merge("RGB", [noise] * 3), 1.0, -128)

        return background, lit, ghost
    if theme.startswith("led-"):
        lit = jitter(rng, rng.choice(LED_COLOURS[theme[4:]]), 8)
        base = rng.choice([grey(rng.randint(0, 18)), mix((0, 0, 0), lit, rng.uniform(0.03, 0.08))])
        ghost = mix(base, lit, rng.uniform(0.05, 0.14))

        def background(size):
            picture = Image.new("RGB", size, base)
            noise = Image.effect_noise(size, rng.randint(2, 6))
            return ImageChops.add(picture, Image.merge("RGB", [noise] * 3), 1.0, -128)

        return background, lit, ghost
    # A page or an application drawing its clock in a segment font.
    if theme == "screen-light":
        base = grey(rng.randint(228, 255)) if rng.random() < 0.6 else hsv(rng, (0.02, 0.15), (0.9, 1.0))
        lit = grey(rng.randint(0, 60)) if rng.random() < 0.5 else hsv(rng, (0.6, 1.0), (0.25, 0.55))
    else:
        base = grey(rng.randint(0, 45)) if rng.random() < 0.6 else hsv(rng, (0.2, 0.7), (0.08, 0.22))
        lit = grey(rng.randint(215, 255)) if rng.random() < 0.4 else hsv(rng, (0.3, 1.0), (0.85, 1.0))
    other = jitter(rng, base, 14) if rng.random() < 0.3 else base

    def background(size):
        return gradient(size, base, other, rng.random() < 0.5)

    return background, lit, mix(base, lit, rng.uniform(0.06, 0.14))


class Display:
    """One line of segment cells at a position: the lit text and the unlit segments under it."""

    def __init__(self, lit, ghost, font, x, y):
        self.lit, self.ghost, self.font, self.x, self.y = lit, ghost, font, x, y

    def box(self):
        left, top, right, bottom = self.font.getbbox(self.ghost)
        return (self.x + left, self.y + top, self.x + right, self.y + bottom)


def seven_segment_label(rng, fonts, font_name, size, scale):
    """A label word and its font: printed in an ordinary face, or lit in the fourteen-segment face."""
    text = rng.choice(SEVEN_SEGMENT_LABELS)
    label_size = max(9, int(size * rng.uniform(0.3, 0.55))) * scale
    if rng.random() < 0.4:
        face = "DSEG14Modern-Regular.ttf" if "modern" in font_name else "DSEG14Classic-Regular.ttf"
        return text, ImageFont.truetype(os.path.join(SEVEN_SEGMENT_FOLDER, face), label_size)
    ordinary = fonts.ordinary
    bold = [name for name in ordinary.names if "bold" in name or "medium" in name or "semibold" in name]
    return text, ordinary.load(rng.choice(bold or ordinary.names), label_size)


def seven_segment_layout(rng, layout, texts, font, fonts, font_name, size, scale, fourteen):
    """Places the displays (and a label) of a layout; returns the displays and the labels as (text, font, x, y)."""
    displays, labels = [], []
    first = Display(*lit_and_ghost(pad_cells(rng, texts[0]), fourteen), font, 0, 0)
    displays.append(first)
    box = first.box()
    if layout in ("label-above", "label-beside"):
        text, label_font = seven_segment_label(rng, fonts, font_name, size, scale)
        left, top, right, bottom = label_font.getbbox(text)
        if layout == "label-above":
            x = rng.choice([box[0] - left, box[2] - right, (box[0] + box[2] - left - right) // 2])
            y = box[1] - int(font.size * rng.uniform(0.12, 0.4)) - bottom
        else:
            gap = int(font.size * rng.uniform(0.9, 2.2))
            x = box[0] - gap - right if rng.random() < 0.6 else box[2] + gap - left
            y = rng.choice([box[1] - top, box[3] - bottom, (box[1] + box[3] - top - bottom) // 2])
        labels.append((text, label_font, x, y))
    elif layout == "two-lines":
        second_font = font
        if rng.random() < 0.5:  # a stopwatch's smaller lap time above its total
            second_font = ImageFont.truetype(font.path, max(10, int(font.size * rng.uniform(0.55, 0.85))))
            upper = Display(*lit_and_ghost(pad_cells(rng, texts[0]), fourteen), second_font, 0, 0)
            displays[0] = upper
            upper_box = upper.box()
            lower = Display(*lit_and_ghost(pad_cells(rng, texts[1]), fourteen), font, 0, 0)
            lower_box = lower.box()
            lower.x = upper_box[2] - lower_box[2] if rng.random() < 0.7 else 0
            lower.y = upper_box[3] + int(font.size * rng.uniform(0.2, 0.6))
            displays.append(lower)
        else:
            lower = Display(*lit_and_ghost(pad_cells(rng, texts[1]), fourteen), font, 0, 0)
            lower_box = lower.box()
            lower.x = box[2] - lower_box[2]
            lower.y = box[3] + int(font.size * rng.uniform(0.2, 0.6))
            displays.append(lower)
    elif layout == "two-far":  # two clocks side by side, as on a chess clock
        second = Display(*lit_and_ghost(pad_cells(rng, texts[1]), fourteen), font, 0, 0)
        second.x = box[2] + int(font.size * rng.uniform(2.5, 7))
        displays.append(second)
    return displays, labels


def draw_seven_segment(rng, displays, labels, palette, theme, scale, effects, ghosts):
    """Draws the displays on their background, in a bezel when asked; returns the picture."""
    background, lit_colour, ghost_colour = palette
    boxes = [display.box() for display in displays]
    boxes += [(x + b[0], y + b[1], x + b[2], y + b[3]) for text, font, x, y in labels
              for b in [font.getbbox(text)]]
    left, top = min(b[0] for b in boxes), min(b[1] for b in boxes)
    right, bottom = max(b[2] for b in boxes), max(b[3] for b in boxes)
    digit_size = max(display.font.size for display in displays)
    if "bezel" in effects:
        pad_x = int(digit_size * rng.uniform(0.2, 0.6)) + 2 * scale
        pad_y = int(digit_size * rng.uniform(0.15, 0.4)) + 2 * scale
        body = rng.randint(3, 16) * scale
    else:
        pad_x, pad_y, body = rng.randint(3, 24) * scale, rng.randint(2, 14) * scale, 0
    window = (int(right - left + 2 * pad_x), int(bottom - top + 2 * pad_y))
    size = (window[0] + 2 * body, window[1] + 2 * body)
    display_picture = background(window)
    if body:
        casing = rng.choice([grey(rng.randint(20, 60)), grey(rng.randint(150, 205)), hsv(rng, (0.3, 0.8), (0.3, 0.8))])
        picture = Image.new("RGB", size, casing)
        mask = Image.new("L", window, 0)
        ImageDraw.Draw(mask).rounded_rectangle([0, 0, window[0] - 1, window[1] - 1],
                                               radius=rng.randint(0, max(1, digit_size // 4)), fill=255)
        picture.paste(display_picture, (body, body), mask)
    else:
        picture = display_picture
    dx, dy = body + pad_x - left, body + pad_y - top
    draw = ImageDraw.Draw(picture)
    if ghosts:
        for display in displays:
            draw.text((display.x + dx, display.y + dy), display.ghost, font=display.font, fill=ghost_colour)
    if "lcd-shadow" in effects:  # the segments' shadow on the reflector behind the liquid crystal
        shadow_colour = mix(ghost_colour, lit_colour, rng.uniform(0.1, 0.25))
        offset = max(1, digit_size // 22)
        for display in displays:
            draw.text((display.x + dx + offset, display.y + dy + offset), display.lit, font=display.font,
                      fill=shadow_colour)
    if "glow" in effects:  # light spilling around lit segments, a blurred copy added under them
        mask = Image.new("L", size, 0)
        mask_draw = ImageDraw.Draw(mask)
        for display in displays:
            mask_draw.text((display.x + dx, display.y + dy), display.lit, font=display.font, fill=255)
        strength = rng.uniform(0.5, 0.9)
        mask = mask.filter(ImageFilter.GaussianBlur(digit_size * rng.uniform(0.06, 0.14)))
        mask = mask.point(lambda value: int(value * strength))
        glow = Image.composite(Image.new("RGB", size, lit_colour), Image.new("RGB", size, (0, 0, 0)), mask)
        picture = ImageChops.screen(picture, glow)
        draw = ImageDraw.Draw(picture)
    for display in displays:
        draw.text((display.x + dx, display.y + dy), display.lit, font=display.font, fill=lit_colour)
    for text, font, x, y in labels:
        colour = lit_colour
        if theme.startswith("led-") and rng.random() < 0.5:
            colour = grey(rng.randint(150, 220))  # printed on the panel, not lit
        draw.text((x + dx, y + dy), text, font=font, fill=colour)
    return picture


def make_seven_segment_picture(rng, fonts, negative):
    """A segment display (LCD, LED or a screen drawing a segment font) showing a clock or, for a negative,
    a text that is not one."""
    tags = {"style:seven-segment"}
    font_name = fonts.pick(rng)
    fourteen = font_name.startswith("dseg14")
    size = nominal_size(rng)
    scale = 2 if rng.random() < 0.3 else 1
    font = fonts.load(font_name, size * scale)
    theme = pick(rng, SEVEN_SEGMENT_THEMES)
    degradation = pick(rng, SEVEN_SEGMENT_DEGRADATIONS)
    ghosts = rng.random() < 0.5
    effects = []
    if theme.startswith("led-") and rng.random() < 0.5:
        effects.append("glow")
    if theme.startswith("lcd-") and rng.random() < 0.25:
        effects.append("lcd-shadow")
    if rng.random() < 0.3:
        effects.append("bezel")
    if negative:
        kind = pick(rng, SEVEN_SEGMENT_NEGATIVES)
        tags.update({"negative", "negative:" + kind})
        text = seven_segment_negative(rng, kind)
        if kind == "ghost-only":
            ghosts = True
            displays = [Display("", lit_and_ghost(text, fourteen)[1], font, 0, 0)]
        else:
            displays = [Display(*lit_and_ghost(pad_cells(rng, text), fourteen), font, 0, 0)]
        labels, expected = [], []
    else:
        layout = pick(rng, SEVEN_SEGMENT_LAYOUTS)
        tags.update({"positive", "layout:" + layout})
        count = 2 if layout in ("two-lines", "two-far") else 1
        expected = [seven_segment_clock(rng, tags) for _ in range(count)]
        displays, labels = seven_segment_layout(rng, layout, expected, font, fonts, font_name, size, scale,
                                                fourteen)
    tags.update({"font:" + font_name, size_tag(size), "scale:%d" % scale, "theme:" + theme,
                 "ghost:%s" % ("on" if ghosts else "off"), "degrade:" + degradation})
    tags.update("effect:" + effect for effect in effects or ["none"])
    palette = seven_segment_palette(rng, theme)
    picture = draw_seven_segment(rng, displays, labels, palette, theme, scale, effects, ghosts)
    picture, jpeg = degrade(rng, picture, degradation, scale)
    return picture, jpeg, expected, sorted(tags)


def seven_segment_negatives(rng, count):
    """Which of `count` segment-display pictures must read nothing: about one in seven, at shuffled places."""
    flags = [index < round(count / 7) for index in range(count)]
    rng.shuffle(flags)
    return flags


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "bench", "pictures"))
    parser.add_argument("--seed", type=int, default=20261218)
    parser.add_argument("--count", type=int, default=520)
    parser.add_argument("--negative-share", type=float, default=0.17)
    parser.add_argument("--seven-segment-count", type=int, default=70,
                        help="segment-display pictures after the others, from a random stream of their own")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    fonts = Fonts()
    # Checked before anything is removed, so a missing font package leaves the folder as it was.
    segment_fonts = SevenSegmentFonts(fonts) if args.seven_segment_count > 0 else None
    os.makedirs(args.out, exist_ok=True)
    for name in os.listdir(args.out):
        if name.endswith((".png", ".jpg")):
            os.remove(os.path.join(args.out, name))
    labels = []

    def save(picture, jpeg, expected, tags):
        name = "%04d.%s" % (len(labels) + 1, "jpg" if jpeg else "png")
        path = os.path.join(args.out, name)
        if jpeg:
            with open(path, "wb") as file:
                file.write(jpeg)
        else:
            picture.save(path, "PNG", optimize=True)
        labels.append({"file": name, "expected": expected, "width": picture.width, "height": picture.height,
                       "tags": tags})

    for _ in range(args.count):
        negative = rng.random() < args.negative_share
        save(*make_picture(rng, fonts, negative))
    # Their own stream, so that adding or changing them leaves every picture before them as it was.
    segment_rng = random.Random(args.seed + 7)
    for negative in seven_segment_negatives(segment_rng, args.seven_segment_count):
        save(*make_seven_segment_picture(segment_rng, segment_fonts, negative))
    with open(os.path.join(args.out, "labels.jsonl"), "w", encoding="utf-8") as file:
        for label in labels:
            file.write(json.dumps(label, ensure_ascii=False) + "\n")
    print("%d pictures, %d negative, in %s" % (len(labels), sum(1 for l in labels if not l["expected"]),
                                               os.path.normpath(args.out)))

if __name__ == "__main__":
    main()
