"""Training lines for the clock-text line recognizer, rendered from the fonts of training_fonts.txt.

Every sample is a grey line picture LINE_HEIGHT pixels high, cut around the ink of one rendered text line
the way the C++ recognizer cuts its text regions, plus the class sequence it must read. Texts are clock times
in every form the clock filter accepts, near misses, clock times with words beside them, and other text of
all kinds; characters outside the clock alphabet read as one OTHER class per run, and icons (drawn shapes and
pictographic glyphs beside the text) as one ICON class each, so that the recognizer can tell an icon beside a
clock, which a person sees apart from it, from a glyph that belongs to the text.

The fonts drawn are the files listed in training_fonts.txt, in its order, and no others: a font installed
later for another reason leaves the training lines as they were. A listed file that is missing, or whose
family bench/held_out_fonts.txt keeps for measuring, stops the generator.

    /usr/bin/python3 scripts/clocknet/clocknet_data.py --list-installed   # the list from this machine's fonts
"""

import glob
import io
import math
import os
import random

import numpy as np
from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw, ImageFilter, ImageFont

LINE_HEIGHT = 32
# Class 0 is the CTC blank. The order is shared with clock_text/line_reading.cpp (kClassTexts).
ALPHABET = "0123456789:.,-\u2212\u2013O\uff2f "
OTHER = len(ALPHABET) + 1
ICON = len(ALPHABET) + 2
NUM_CLASSES = len(ALPHABET) + 3
CLASS_OF = {ch: i + 1 for i, ch in enumerate(ALPHABET)}
# Stands for an icon in a label text: a drawn shape or a pictographic glyph.
ICON_MARK = "\ue000"

# Off, the lines are those every network before the varied styles was trained on (same seed, same lines).
VARIATION = False
# of the lines with VARIATION, drawn with varied weight, width, slant, ... or as shapes; 0.4 read 0.6 points
# fewer of bench/pictures' lines than the plain lines did
VARIED_SHARE = 0.35
SIGNS = ["-", "\u2212", "\u2013"]
SIGN_SHARE = 0.45  # of the clock texts, those with a sign before them
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
SYMBOLS = "!?#$%&*+/=<>()[]{}@;'\"|~^_\u00b0\u2022\u00b7\u2026\u2014\u2010\u00d7\u00a7\u00b6\u2122\u00a9"
WORDS = ("time left remaining elapsed total lap split round stage level score timer countdown stopwatch "
         "video play pause live now next ends starts in at of min sec hrs AM PM am pm UTC GMT EST PST "
         "Mon Tue Wed Thu Fri Sat Sun Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec Today Yesterday "
         "Loading Buffering Download Speed ETA KB/s MB/s fps Volume Track Chapter Episode Season").split()
ICONS = ("\u25b6\u25c0\u25cf\u25a0\u25b2\u25bc\u23f8\u23f9\u23f1\u23f2\u231a\u231b\u25f7\u25f4\u2665\u2605\u266a\u266b"
         "\u260e\u2691\u26a1\u2190\u2192\u2191\u2193\u2713\u2714\u2716\u25c6\u25cb\u25a1\u2600\u2602\u2709\U0001f50a\U0001f551")
OTHER_SCRIPTS = "\u00e9\u00e8\u00fc\u00f6\u00e4\u00df\u00e7\u00f1\u0416\u0414\u0444\u03a9\u03b1\u03bb\u65f6\u95f4\u5206\u79d2\u6b8b\u308a\u3042\u30ab\uac00\ud55c"


def label_of(text):
    """The class sequence a line reads as: alphabet characters as themselves, one OTHER per run of others."""
    labels = []
    for ch in text:
        cls = ICON if ch == ICON_MARK or ch in ICONS else CLASS_OF.get(ch, OTHER)
        if cls in (OTHER, ICON) and labels and labels[-1] == cls:
            continue
        if cls == CLASS_OF[" "] and (not labels or labels[-1] == cls):
            continue
        labels.append(cls)
    while labels and labels[-1] == CLASS_OF[" "]:
        labels.pop()
    return labels


class Font:
    def __init__(self, path):
        self.path = path
        self.segment = "DSEG" in os.path.basename(path)
        cmap = TTFont(path, lazy=True, fontNumber=0).getBestCmap() or {}
        self.chars = set(chr(c) for c in cmap)
        self.cache = {}
        self._look_alikes = None

    def look_alikes(self):
        """What this font draws exactly like a character of the clock alphabet: the other glyphs that do (its
        U+2010 like its hyphen-minus, an em dash like its en dash), which no line may hold, as it could only
        be labelled against itself; and for each sign drawn like a sign before it in SIGNS (JetBrains Mono's
        minus sign and hyphen-minus), the sign it is labelled as."""
        if self._look_alikes is None:
            def drawn(ch):
                image = Image.new("L", (160, 100), 0)
                ImageDraw.Draw(image).text((20, 20), ch, font=self.at(40), fill=255)
                return np.asarray(image).tobytes()

            alphabet = {drawn(ch) for ch in ALPHABET if ch != " " and ch in self.chars}
            others = set(LETTERS + SYMBOLS + OTHER_SCRIPTS) - set(ALPHABET)
            twins = {ch for ch in others if ch in self.chars and drawn(ch) in alphabet}
            sign_label = {}
            for i, sign in enumerate(SIGNS):
                same = [first for first in SIGNS[:i] if {first, sign} <= self.chars and drawn(first) == drawn(sign)]
                if same:
                    sign_label[sign] = same[0]
            self._look_alikes = (twins, sign_label)
        return self._look_alikes

    def has(self, text):
        return all(ch in self.chars or ch == " " for ch in text)

    def at(self, size):
        if size not in self.cache:
            self.cache[size] = ImageFont.truetype(self.path, size)
        return self.cache[size]


HERE = os.path.dirname(os.path.abspath(__file__))
TRAINING_FONTS = os.path.join(HERE, "training_fonts.txt")
HELD_OUT_FONTS = os.path.normpath(os.path.join(HERE, "..", "..", "bench", "held_out_fonts.txt"))
# symbol fonts draw other glyphs at the code points of digits and letters
SYMBOL_FONT_NAMES = ("Weather", "SEGGCHAN", "D050000L", "StandardSymbols", "MathTeX")


class FontListError(SystemExit):
    """A training font that cannot be drawn: missing, unreadable or held out."""


def read_font_list(path, columns):
    """The rows of a tab-separated list of `columns` fields a line; blank lines and # comments skipped."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != columns or not all(fields):
                raise FontListError(f"{path}:{number}: expected {columns} tab-separated fields: {line!r}")
            rows.append(fields)
    return rows


def held_out_families(path=HELD_OUT_FONTS):
    """Family name -> Debian package of the families kept for measuring only."""
    return dict(read_font_list(path, 2))


def family_name(path):
    """The family PIL names for the file's first face ("DejaVu Sans"), as held_out_fonts.txt lists it."""
    return ImageFont.truetype(path).getname()[0]


def installed_fonts():
    """The machine's font files the generator can draw clock texts with, by the rules the committed
    networks were trained with: every .ttf, .otf and .ttc under /usr/share/fonts, sorted, without symbol
    fonts, and only those with the digits and the colon."""
    paths = []
    for ext in ("ttf", "otf", "ttc"):
        paths += glob.glob(f"/usr/share/fonts/**/*.{ext}", recursive=True)
    fonts = []
    for path in sorted(set(paths)):
        if any(bad in os.path.basename(path) for bad in SYMBOL_FONT_NAMES):
            continue
        try:
            font = Font(path)
        except Exception:
            continue
        if font.has("0123456789:"):
            fonts.append(font)
    return fonts


def find_fonts(list_path=TRAINING_FONTS, held_out_path=HELD_OUT_FONTS):
    """The Fonts of the training list, in its order. Stops with the file and its package named when a
    listed file is missing, unreadable, lacks the digits or the colon, or is of a held-out family."""
    held_out = held_out_families(held_out_path)
    fonts = []
    for path, package in read_font_list(list_path, 2):
        if not os.path.isfile(path):
            raise FontListError(f"training font {path} is missing: install the Debian package {package}")
        family = family_name(path)
        if family in held_out:
            raise FontListError(f"training font {path} ({package}) is of the family {family!r}, which "
                                f"{os.path.normpath(held_out_path)} keeps for measuring only")
        try:
            font = Font(path)
        except Exception as error:
            raise FontListError(f"training font {path} ({package}) cannot be read: {error}")
        if not font.has("0123456789:"):
            raise FontListError(f"training font {path} ({package}) draws no digits or colon")
        fonts.append(font)
    return fonts


def clock_text(rng, font):
    lead_len = rng.choice([1, 1, 2, 2, 2, 3])
    lead = "".join(rng.choice("0123456789") for _ in range(lead_len))
    if rng.random() < 0.01:
        lead = "".join(rng.choice("0O\uff2f") if rng.random() < 0.5 else c for c in lead)
    text = lead + ":" + "".join(rng.choice("0123456789") for _ in range(2))
    r = rng.random()
    if r < 0.25:
        text += rng.choice(".,") + "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 3)))
    elif r < 0.35:
        text += ":" + "".join(rng.choice("0123456789") for _ in range(2))
    if rng.random() < SIGN_SHARE:
        text = rng.choice(SIGNS) + text
    return text


def word(rng):
    r = rng.random()
    if r < 0.5:
        return rng.choice(WORDS)
    if r < 0.8:
        return "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 8)))
    if r < 0.9:
        return "".join(rng.choice(SYMBOLS) for _ in range(rng.randint(1, 3)))
    return "".join(rng.choice(OTHER_SCRIPTS) for _ in range(rng.randint(1, 4)))


def number_text(rng):
    digits = lambda n: "".join(rng.choice("0123456789") for _ in range(n))
    forms = [
        lambda: digits(rng.randint(1, 6)),
        lambda: digits(rng.randint(1, 3)) + "." + digits(rng.randint(1, 3)),
        lambda: digits(4) + "-" + digits(2) + "-" + digits(2),
        lambda: digits(2) + "." + digits(2) + "." + digits(4),
        lambda: digits(rng.randint(1, 3)) + ":" + digits(rng.choice([1, 3])),
        lambda: digits(rng.randint(1, 2)) + ":" + digits(2) + " " + digits(rng.randint(1, 2)) + ":" + digits(2),
        lambda: digits(rng.randint(1, 3)) + "," + digits(3),
        lambda: rng.choice(SIGNS) + digits(rng.randint(1, 4)),
        lambda: digits(rng.randint(1, 2)) + "h " + digits(2) + "m",
        lambda: digits(rng.randint(1, 3)) + rng.choice(["%", "s", "ms", " fps", "\u00b0C", " KB"]),
    ]
    return rng.choice(forms)()


def near_miss(rng, font):
    """Texts that look like a clock time but are none: a glyph glued on, the wrong separator or sign."""
    clock = clock_text(rng, font)
    glued = rng.choice(SYMBOLS + LETTERS + "#%+x")
    forms = [
        lambda: glued + clock,
        lambda: clock + glued,
        lambda: clock.replace(":", rng.choice([";", ".", ",", "\u2236", "\uff1a", " :", ": "]), 1),
        lambda: rng.choice(["\u2014", "\u2010", "+", "--", "- "]) + clock.lstrip("-\u2212\u2013"),
        lambda: clock + rng.choice([".", ",", "'", "\"", "s", "h"]),
        lambda: clock + ":" + "".join(rng.choice("0123456789") for _ in range(2)),
    ]
    return rng.choice(forms)()


def icon_text(rng, font):
    """A clock with an icon beside it, near or far."""
    icon = rng.choice(ICONS)
    gap = " " * rng.choice([0, 1, 1, 2, 3])
    clock = clock_text(rng, font)
    return icon + gap + clock if rng.random() < 0.7 else clock + gap + icon


def sample_text(rng, font):
    """A line text the font can draw, chosen from the mix of clocks, near misses and other text."""
    for _ in range(20):
        r = rng.random()
        if r < 0.45:
            text = clock_text(rng, font)
        elif r < 0.62:
            clock = clock_text(rng, font)
            other = word(rng)
            text = clock + " " + other if rng.random() < 0.6 else other + " " + clock
            if rng.random() < 0.2:
                text = text.replace(" ", "", 1)
        elif r < 0.67:
            text = number_text(rng)
        elif r < 0.76:
            text = near_miss(rng, font)
        elif r < 0.79:
            text = icon_text(rng, font)
        elif r < 0.83:
            text = clock_text(rng, font) + " / " + clock_text(rng, font)
        else:
            text = " ".join(word(rng) for _ in range(rng.randint(1, 3)))
        if font.segment:
            text = text.replace("\u2212", "-").replace("\u2013", "-").replace("\uff2f", "O")
        twins, sign_label = font.look_alikes()
        if font.has(text) and len(text) <= 24 and not twins.intersection(text):
            for sign, label in sign_label.items():
                text = text.replace(sign, label)
            return text
    return "12:34"


def random_colour(rng):
    return tuple(rng.randint(0, 255) for _ in range(3))


def luminance(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def colours(rng):
    """Text and background colours with at least a little contrast; low contrast now and then."""
    while True:
        r = rng.random()
        if r < 0.3:
            bg, fg = (rng.randint(225, 255),) * 3, (rng.randint(0, 60),) * 3
        elif r < 0.6:
            bg, fg = (rng.randint(0, 50),) * 3, (rng.randint(180, 255),) * 3
        else:
            bg, fg = random_colour(rng), random_colour(rng)
        min_contrast = 25 if rng.random() < 0.15 else 70
        if abs(luminance(bg) - luminance(fg)) >= min_contrast:
            return fg, bg


def background(rng, size, bg):
    w, h = size
    base = np.empty((h, w, 3), np.float32)
    base[:] = bg
    r = rng.random()
    if r < 0.22:
        other = np.array(random_colour(rng), np.float32)
        t = np.linspace(0, 1, w if rng.random() < 0.5 else h, dtype=np.float32)
        t = t[None, :, None] if t.size == w else t[:, None, None]
        base = base * (1 - 0.5 * t) + other * 0.5 * t
    elif r < 0.34:
        noise = np.random.default_rng(rng.randint(0, 2**31)).normal(0, rng.uniform(3, 18), (h, w, 1))
        base = base + noise
    elif r < 0.44:
        # photo-like: soft blobs of colour
        blobs = Image.new("RGB", (max(1, w // 8), max(1, h // 8)))
        blobs.putdata([random_colour(rng) for _ in range(blobs.size[0] * blobs.size[1])])
        blobs = np.asarray(blobs.resize((w, h), Image.BICUBIC), np.float32)
        base = base * 0.6 + blobs * 0.4
    elif r < 0.52:
        # photo-like with edges: overlapping shapes of other colours, slightly blurred
        shapes = Image.fromarray(np.clip(base, 0, 255).astype(np.uint8))
        draw = ImageDraw.Draw(shapes)
        for _ in range(rng.randint(2, 8)):
            x0, y0 = rng.randint(-w // 2, w), rng.randint(-h // 2, h)
            box = [x0, y0, x0 + rng.randint(4, w), y0 + rng.randint(4, h)]
            colour = tuple(int(c * 0.55 + o * 0.45) for c, o in zip(bg, random_colour(rng)))
            (draw.ellipse if rng.random() < 0.5 else draw.rectangle)(box, fill=colour)
        shapes = shapes.filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 2.5)))
        base = np.asarray(shapes, np.float32)
    elif r < 0.60:
        # texture: stripes, checks or dots of a slightly different shade
        period = rng.randint(2, 9)
        amplitude = rng.uniform(8, 30) * (1 if rng.random() < 0.5 else -1)
        yy, xx = np.mgrid[0:h, 0:w]
        kind = rng.random()
        if kind < 0.4:
            pattern = ((xx + (yy if rng.random() < 0.5 else 0)) // period) % 2
        elif kind < 0.7:
            pattern = ((xx // period) + (yy // period)) % 2
        else:
            pattern = ((xx % period) < 1) & ((yy % period) < 1)
        base = base + amplitude * pattern[:, :, None].astype(np.float32)
    return Image.fromarray(np.clip(base, 0, 255).astype(np.uint8))


SHAPES = ["play", "pause", "stop", "dot", "ring", "clock", "hourglass", "speaker", "arrow", "star", "bars",
          "polygon", "heart"]


def draw_shape(draw, kind, box, colour, rng_state):
    """Draws an icon shape filling `box`. rng_state makes the random shapes repeatable on the mask."""
    rng = random.Random(rng_state)
    left, top, right, bottom = box
    w, h = right - left, bottom - top
    stroke = max(1, int(w / 9))
    if kind == "play":
        if rng.random() < 0.5:
            draw.polygon([(left, top), (right, top + h / 2), (left, bottom)], fill=colour)
        else:
            draw.polygon([(right, top), (left, top + h / 2), (right, bottom)], fill=colour)
    elif kind == "pause":
        bar = w / 3
        draw.rectangle([left, top, left + bar, bottom], fill=colour)
        draw.rectangle([right - bar, top, right, bottom], fill=colour)
    elif kind == "stop":
        draw.rectangle(box, fill=colour)
    elif kind == "dot":
        draw.ellipse(box, fill=colour)
    elif kind == "ring":
        draw.ellipse(box, outline=colour, width=stroke)
    elif kind == "clock":
        draw.ellipse(box, outline=colour, width=stroke)
        cx, cy = left + w / 2, top + h / 2
        draw.line([(cx, cy), (cx, top + h * 0.22)], fill=colour, width=stroke)
        draw.line([(cx, cy), (left + w * rng.uniform(0.65, 0.8), cy)], fill=colour, width=stroke)
    elif kind == "hourglass":
        draw.polygon([(left, top), (right, top), (left, bottom), (right, bottom)], fill=colour)
    elif kind == "speaker":
        draw.rectangle([left, top + h * 0.3, left + w * 0.35, bottom - h * 0.3], fill=colour)
        draw.polygon([(left + w * 0.35, top + h * 0.3), (right - w * 0.3, top), (right - w * 0.3, bottom),
                      (left + w * 0.35, bottom - h * 0.3)], fill=colour)
    elif kind == "arrow":
        draw.rectangle([left, top + h * 0.4, left + w * 0.55, bottom - h * 0.4], fill=colour)
        draw.polygon([(left + w * 0.5, top + h * 0.1), (right, top + h / 2), (left + w * 0.5, bottom - h * 0.1)],
                     fill=colour)
    elif kind == "star":
        cx, cy = left + w / 2, top + h / 2
        points = []
        for i in range(10):
            radius = (w / 2) if i % 2 == 0 else (w / 5)
            angle = math.pi * i / 5 - math.pi / 2
            points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
        draw.polygon(points, fill=colour)
    elif kind == "bars":
        for i in range(4):
            x0 = left + i * w / 4
            draw.rectangle([x0, bottom - h * (i + 1) / 4, x0 + w / 6, bottom], fill=colour)
    elif kind == "heart":
        draw.ellipse([left, top, left + w * 0.55, top + h * 0.55], fill=colour)
        draw.ellipse([right - w * 0.55, top, right, top + h * 0.55], fill=colour)
        draw.polygon([(left + w * 0.03, top + h * 0.4), (right - w * 0.03, top + h * 0.4), (left + w / 2, bottom)],
                     fill=colour)
    else:
        points = [(left + rng.uniform(0, w), top + rng.uniform(0, h)) for _ in range(rng.randint(3, 7))]
        draw.polygon(points, fill=colour)


def lcd_colours(rng):
    """The colours of a seven-segment display: dark segments on a pale LCD, or a lit LED on black."""
    if rng.random() < 0.4:
        bg = (rng.randint(150, 200), rng.randint(170, 215), rng.randint(140, 190))
        return (rng.randint(10, 60),) * 3, bg
    led = rng.choice([(255, 40, 30), (60, 255, 90), (255, 180, 30), (60, 220, 255), (240, 240, 240)])
    return led, (rng.randint(0, 30),) * 3


def render(rng, fonts):
    """One training line: (grey uint8 array LINE_HEIGHT high, class list, text, the Font it is drawn in),
    or None. With VARIATION, a share of the lines is drawn by line_styles.render_varied."""
    if VARIATION and rng.random() < VARIED_SHARE:
        import line_styles
        return line_styles.render_varied(rng, fonts)
    segment = [f for f in fonts if f.segment]
    plain = [f for f in fonts if not f.segment]
    font = rng.choice(segment if segment and rng.random() < 0.15 else plain)
    text = sample_text(rng, font)
    size = int(round(rng.choice([rng.uniform(9, 18), rng.uniform(12, 40), rng.uniform(30, 70)])))
    pil_font = font.at(size)
    fg, bg = lcd_colours(rng) if font.segment and rng.random() < 0.6 else colours(rng)
    left, top, right, bottom = pil_font.getbbox(text)
    ink_h = max(1, bottom - top)
    pad = size

    # An icon beside the text, or on both sides: a drawn shape or a pictographic glyph.
    icons = []
    if rng.random() < 0.18:
        icon_fonts = [f for f in plain if len(f.chars.intersection(ICONS)) >= 5]
        sides = rng.choice(["left"] * 6 + ["right"] * 3 + ["both"])
        for side in (["left", "right"] if sides == "both" else [sides]):
            icon_size = max(4, int(ink_h * rng.uniform(0.7, 1.3)))
            gap = int(size * rng.choice([rng.uniform(0.0, 0.15), rng.uniform(0.15, 1.2)]))
            if icon_fonts and rng.random() < 0.35:
                icon_font = rng.choice(icon_fonts)
                glyph = rng.choice(sorted(ch for ch in ICONS if ch in icon_font.chars))
                glyph_font = icon_font.at(max(6, int(size * rng.uniform(0.8, 1.1))))
                il, _, ir, _ = glyph_font.getbbox(glyph)
                icons.append((side, gap, max(1, ir - il), ("glyph", glyph, glyph_font)))
            else:
                icons.append((side, gap, icon_size, ("shape", rng.choice(SHAPES), rng.randint(0, 2**31))))
    left_extra = sum(i[2] + i[1] for i in icons if i[0] == "left")
    right_extra = sum(i[2] + i[1] for i in icons if i[0] == "right")
    text_label = text
    for side, gap, icon_size, _ in icons:
        spacer = " " if gap > 0.3 * size else ""
        text_label = ICON_MARK + spacer + text_label if side == "left" else text_label + spacer + ICON_MARK

    w, h = right - left + 2 * pad + left_extra + right_extra, bottom - top + 2 * pad
    canvas = background(rng, (w, h), bg)
    draw = ImageDraw.Draw(canvas)
    mask = Image.new("L", (w, h), 0)
    mask_draw = ImageDraw.Draw(mask)
    origin = (pad - left + left_extra, pad - top)
    text_box = (pad + left_extra, pad, pad + left_extra + right - left, pad + bottom - top)

    badge = None
    if rng.random() < 0.08:
        # text on a badge whose own edge the line finder may take for the line
        grow_x, grow_y = int(ink_h * rng.uniform(0.2, 0.8)), int(ink_h * rng.uniform(0.15, 0.6))
        badge = (text_box[0] - left_extra - grow_x, text_box[1] - grow_y, text_box[2] + right_extra + grow_x,
                 text_box[3] + grow_y)
        badge_colour = tuple(int(b * 0.3 + c * 0.7) for b, c in zip(bg, random_colour(rng)))
        if abs(luminance(badge_colour) - luminance(fg)) < 70:
            badge_colour = tuple(255 - c for c in fg)
        draw.rounded_rectangle(badge, radius=int(ink_h * rng.uniform(0, 0.6)), fill=badge_colour)

    for side, gap, icon_size, (kind, what, extra) in icons:
        x = text_box[0] - gap - icon_size if side == "left" else text_box[2] + gap
        y = text_box[1] + (ink_h - icon_size) // 2
        if kind == "shape":
            box = (x, y, x + icon_size, y + icon_size)
            draw_shape(draw, what, box, fg, extra)
            draw_shape(mask_draw, what, box, 255, extra)
        else:
            il, it, ir, ib = extra.getbbox(what)
            gx, gy = x - il, text_box[1] + (ink_h - (ib - it)) // 2 - it
            draw.text((gx, gy), what, font=extra, fill=fg)
            mask_draw.text((gx, gy), what, font=extra, fill=255)

    if font.segment and rng.random() < 0.4:
        ghost = "".join("8" if c.isdigit() else c for c in text)
        ghost_colour = tuple(int(b + (f - b) * rng.uniform(0.08, 0.25)) for f, b in zip(fg, bg))
        draw.text(origin, ghost, font=pil_font, fill=ghost_colour)
    effect = rng.random()
    if effect < 0.1:
        shadow = tuple(int(c * 0.3) for c in bg)
        offset = max(1, size // 15)
        draw.text((origin[0] + offset, origin[1] + offset), text, font=pil_font, fill=shadow)
    stroke = max(1, int(size * rng.uniform(0.03, 0.09))) if 0.1 <= effect < 0.2 else 0
    stroke_fill = random_colour(rng) if stroke else None
    draw.text(origin, text, font=pil_font, fill=fg, stroke_width=stroke, stroke_fill=stroke_fill)
    if rng.random() < 0.15:
        # a neighbouring line above or below whose edge may reach into the margin of the cut
        offset = int(ink_h * rng.uniform(1.25, 1.6)) * (1 if rng.random() < 0.5 else -1)
        draw.text((origin[0] + rng.randint(-size, size), origin[1] + offset), sample_text(rng, font),
                  font=pil_font, fill=fg)
    mask_draw.text(origin, text, font=pil_font, fill=255, stroke_width=stroke)
    box = mask.point(lambda v: 255 if v > 60 else 0).getbbox()
    if box is None:
        return None
    if badge is not None and rng.random() < 0.5:
        box = tuple(int(v) for v in badge)
    line = finish_line(rng, canvas, box)
    return (line, label_of(text_label), text_label, font) if line is not None else None


def finish_line(rng, canvas, box):
    """The drawn RGB canvas blurred, rescaled or JPEG-compressed now and then, made grey and cut around
    `box` (the ink, or its badge) as the recognizer cuts its lines: the line to read, or None."""
    w, h = canvas.size
    if rng.random() < 0.1:
        canvas = canvas.filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.0)))
    if rng.random() < 0.2:
        factor = rng.uniform(0.35, 0.8) if rng.random() < 0.5 else rng.uniform(0.5, 0.8)
        down = rng.choice([Image.BILINEAR, Image.BOX, Image.NEAREST])
        small = canvas.resize((max(1, int(w * factor)), max(1, int(h * factor))), down)
        canvas = small.resize((w, h), rng.choice([Image.BILINEAR, Image.BICUBIC, Image.NEAREST]))
    if rng.random() < 0.2:
        buffer = io.BytesIO()
        canvas.save(buffer, "JPEG", quality=rng.randint(20, 90))
        canvas = Image.open(io.BytesIO(buffer.getvalue()))
    grey = canvas.convert("L")
    # Cut as the C++ side cuts, with little slack above and below, where a sign's height tells it apart.
    x0, y0, x1, y1 = box
    box_h = y1 - y0
    if box_h <= 0 or x1 <= x0:
        return None  # a line whose ink, or whose badge, has no height: nothing to read
    my0 = int(round(box_h * rng.uniform(0.10, 0.20)))
    my1 = int(round(box_h * rng.uniform(0.10, 0.20)))
    mx0 = int(round(box_h * rng.uniform(0.0, 0.5)))
    mx1 = int(round(box_h * rng.uniform(0.0, 0.5)))
    crop = grey.crop((max(0, x0 - mx0), max(0, y0 - my0), min(w, x1 + mx1), min(h, y1 + my1)))
    return to_line(np.asarray(crop))


def to_line(grey):
    """Scales a grey crop to LINE_HEIGHT high, keeping its aspect, as the C++ recognizer does."""
    h, w = grey.shape
    new_w = max(4, int(round(w * LINE_HEIGHT / h)))
    return np.asarray(Image.fromarray(grey).resize((new_w, LINE_HEIGHT), Image.BILINEAR))


def generate(seed, count, fonts):
    rng = random.Random(seed)
    samples = []
    while len(samples) < count:
        sample = render(rng, fonts)
        if sample is not None and sample[0].shape[1] <= 640 and len(sample[1]) > 0:
            samples.append(sample)
    return samples


def package_of(path):
    """The Debian package that installed the file, as dpkg knows it."""
    import subprocess
    owner = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True).stdout
    return owner.split(":", 1)[0] if owner else "unknown"


if __name__ == "__main__":
    import sys
    if sys.argv[1:] != ["--list-installed"]:
        raise SystemExit(__doc__)
    print("# The font files the training generator draws, in this order: path<TAB>Debian package.")
    print("# Written by clocknet_data.py --list-installed from this machine's fonts.")
    for font in installed_fonts():
        print(f"{font.path}\t{package_of(font.path)}")
