"""Training lines for the clock-text line recognizer, rendered from the fonts installed on this machine.

Every sample is a grey line picture LINE_HEIGHT pixels high, cut around the ink of one rendered text line
the way the C++ recognizer cuts its text regions, plus the class sequence it must read. Texts are clock times
in every form the clock filter accepts, near misses, clock times with words beside them, and other text of
all kinds; characters outside the clock alphabet read as one OTHER class per run.
"""

import glob
import io
import os
import random

import numpy as np
from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw, ImageFilter, ImageFont

LINE_HEIGHT = 32
# Class 0 is the CTC blank. The order is shared with platform/clocknet_model.cpp.
ALPHABET = "0123456789:.,-\u2212\u2013O\uff2f "
OTHER = len(ALPHABET) + 1
NUM_CLASSES = len(ALPHABET) + 2
CLASS_OF = {ch: i + 1 for i, ch in enumerate(ALPHABET)}

SIGNS = ["-", "\u2212", "\u2013"]
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
SYMBOLS = "!?#$%&*+/=<>()[]{}@;'\"|~^_\u00b0\u2022\u00b7\u2026\u2014\u2010\u00d7\u25b6\u25c0\u23f8\u23f9\u25cf\u2190\u2192\u2191\u2193\u2605\u266a\u2713"
WORDS = ("time left remaining elapsed total lap split round stage level score timer countdown stopwatch "
         "video play pause live now next ends starts in at of min sec hrs AM PM am pm UTC GMT EST PST "
         "Mon Tue Wed Thu Fri Sat Sun Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec Today Yesterday "
         "Loading Buffering Download Speed ETA KB/s MB/s fps Volume Track Chapter Episode Season").split()
ICONS = "\u25b6\u25c0\u25cf\u25a0\u25b2\u25bc\u23f8\u23f1\u23f2\u231a\u231b\u25f7\u25f4\u2665\u2605\u266b\u260e\u2691\u26a1\U0001f50a\U0001f551"
OTHER_SCRIPTS = "\u00e9\u00e8\u00fc\u00f6\u00e4\u00df\u00e7\u00f1\u0416\u0414\u0444\u03a9\u03b1\u03bb\u65f6\u95f4\u5206\u79d2\u6b8b\u308a\u3042\u30ab\uac00\ud55c"


def label_of(text):
    """The class sequence a line reads as: alphabet characters as themselves, one OTHER per run of others."""
    labels = []
    for ch in text:
        cls = CLASS_OF.get(ch, OTHER)
        if cls == OTHER and labels and labels[-1] == OTHER:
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

    def has(self, text):
        return all(ch in self.chars or ch == " " for ch in text)

    def at(self, size):
        if size not in self.cache:
            self.cache[size] = ImageFont.truetype(self.path, size)
        return self.cache[size]


def find_fonts():
    paths = []
    for ext in ("ttf", "otf", "ttc"):
        paths += glob.glob(f"/usr/share/fonts/**/*.{ext}", recursive=True)
    fonts = []
    for path in sorted(set(paths)):
        name = os.path.basename(path)
        # symbol fonts draw other glyphs at the code points of digits and letters
        if any(bad in name for bad in ("Weather", "SEGGCHAN", "D050000L", "StandardSymbols", "MathTeX")):
            continue
        try:
            font = Font(path)
        except Exception:
            continue
        if font.has("0123456789:"):
            fonts.append(font)
    return fonts


def clock_text(rng, font):
    lead_len = rng.choice([1, 1, 2, 2, 2, 3])
    lead = "".join(rng.choice("0123456789") for _ in range(lead_len))
    if rng.random() < 0.04:
        lead = "".join(rng.choice("0O\uff2f") if rng.random() < 0.5 else c for c in lead)
    text = lead + ":" + "".join(rng.choice("0123456789") for _ in range(2))
    r = rng.random()
    if r < 0.25:
        text += rng.choice(".,") + "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 3)))
    elif r < 0.35:
        text += ":" + "".join(rng.choice("0123456789") for _ in range(2))
    if rng.random() < 0.3:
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
        elif r < 0.68:
            text = number_text(rng)
        elif r < 0.74:
            text = near_miss(rng, font)
        elif r < 0.79:
            text = icon_text(rng, font)
        elif r < 0.83:
            text = clock_text(rng, font) + " / " + clock_text(rng, font)
        else:
            text = " ".join(word(rng) for _ in range(rng.randint(1, 3)))
        if font.segment:
            text = text.replace("\u2212", "-").replace("\u2013", "-").replace("\uff2f", "O")
        if font.has(text) and len(text) <= 24:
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
    if r < 0.25:
        other = np.array(random_colour(rng), np.float32)
        t = np.linspace(0, 1, w if rng.random() < 0.5 else h, dtype=np.float32)
        t = t[None, :, None] if t.size == w else t[:, None, None]
        base = base * (1 - 0.5 * t) + other * 0.5 * t
    elif r < 0.4:
        noise = np.random.default_rng(rng.randint(0, 2**31)).normal(0, rng.uniform(3, 18), (h, w, 1))
        base = base + noise
    elif r < 0.5:
        # photo-like: soft blobs of colour
        blobs = Image.new("RGB", (max(1, w // 8), max(1, h // 8)))
        blobs.putdata([random_colour(rng) for _ in range(blobs.size[0] * blobs.size[1])])
        blobs = np.asarray(blobs.resize((w, h), Image.BICUBIC), np.float32)
        base = base * 0.6 + blobs * 0.4
    return Image.fromarray(np.clip(base, 0, 255).astype(np.uint8))


def render(rng, fonts):
    """One training line: (grey uint8 array LINE_HEIGHT high, class list, text)."""
    segment = [f for f in fonts if f.segment]
    plain = [f for f in fonts if not f.segment]
    font = rng.choice(segment if segment and rng.random() < 0.15 else plain)
    text = sample_text(rng, font)
    size = int(round(rng.choice([rng.uniform(9, 18), rng.uniform(12, 40), rng.uniform(30, 70)])))
    pil_font = font.at(size)
    fg, bg = colours(rng)
    left, top, right, bottom = pil_font.getbbox(text)
    pad = size
    icon = None
    icon_fonts = [f for f in plain if len(f.chars.intersection(ICONS)) >= 5]
    if icon_fonts and rng.random() < 0.08:
        # an icon beside the text, drawn from a font that has it
        icon_font = rng.choice(icon_fonts)
        icon_char = rng.choice(sorted(f for f in ICONS if f in icon_font.chars))
        icon_pil = icon_font.at(max(6, int(size * rng.uniform(0.8, 1.1))))
        il, it, ir, ib = icon_pil.getbbox(icon_char)
        gap = int(size * rng.uniform(0.05, 1.2))
        on_left = rng.random() < 0.7
        icon = (icon_char, icon_pil, il, it, ir, ib, gap, on_left)
        spacer = " " if gap > 0.3 * size else ""
        text_label = icon_char + spacer + text if on_left else text + spacer + icon_char
    else:
        text_label = text
    extra = icon[4] - icon[2] + icon[6] if icon else 0
    w, h = right - left + 2 * pad + extra, bottom - top + 2 * pad
    canvas = background(rng, (w, h), bg)
    draw = ImageDraw.Draw(canvas)
    origin = (pad - left + (extra if icon and icon[7] else 0), pad - top)
    icon_origin = None
    if icon:
        icon_char, icon_pil, il, it, ir, ib, gap, on_left = icon
        x = pad - il if on_left else pad + (right - left) + gap - il
        y = pad + (bottom - top - (ib - it)) // 2 - it
        icon_origin = (x, y)
        draw.text(icon_origin, icon_char, font=icon_pil, fill=fg)
    if font.segment and rng.random() < 0.4:
        ghost = "".join("8" if c.isdigit() else c for c in text)
        ghost_colour = tuple(int(b + (f - b) * rng.uniform(0.08, 0.25)) for f, b in zip(fg, bg))
        draw.text(origin, ghost, font=pil_font, fill=ghost_colour)
    effect = rng.random()
    if effect < 0.1:
        shadow = tuple(int(c * 0.3) for c in bg)
        offset = max(1, size // 15)
        draw.text((origin[0] + offset, origin[1] + offset), text, font=pil_font, fill=shadow)
    stroke = max(1, size // 20) if 0.1 <= effect < 0.17 else 0
    stroke_fill = random_colour(rng) if stroke else None
    draw.text(origin, text, font=pil_font, fill=fg, stroke_width=stroke, stroke_fill=stroke_fill)
    if rng.random() < 0.15:
        # a neighbouring line above or below whose edge may reach into the margin of the cut
        ink_h = bottom - top
        offset = int(ink_h * rng.uniform(1.25, 1.6)) * (1 if rng.random() < 0.5 else -1)
        draw.text((origin[0] + rng.randint(-size, size), origin[1] + offset), sample_text(rng, font),
                  font=pil_font, fill=fg)
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).text(origin, text, font=pil_font, fill=255, stroke_width=stroke)
    if icon:
        ImageDraw.Draw(mask).text(icon_origin, icon[0], font=icon[1], fill=255)
    box = mask.point(lambda v: 255 if v > 60 else 0).getbbox()
    if box is None:
        return None
    if rng.random() < 0.1:
        canvas = canvas.filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.0)))
    if rng.random() < 0.15:
        factor = rng.uniform(0.5, 0.8)
        small = canvas.resize((max(1, int(w * factor)), max(1, int(h * factor))), Image.BILINEAR)
        canvas = small.resize((w, h), Image.BILINEAR)
    if rng.random() < 0.2:
        buffer = io.BytesIO()
        canvas.save(buffer, "JPEG", quality=rng.randint(25, 90))
        canvas = Image.open(io.BytesIO(buffer.getvalue()))
    grey = canvas.convert("L")
    # Cut the way the C++ side does: the ink box plus a margin, with some slack either way.
    x0, y0, x1, y1 = box
    ink_h = y1 - y0
    my0 = int(round(ink_h * rng.uniform(-0.05, 0.35)))
    my1 = int(round(ink_h * rng.uniform(-0.05, 0.35)))
    mx0 = int(round(ink_h * rng.uniform(0.0, 0.5)))
    mx1 = int(round(ink_h * rng.uniform(0.0, 0.5)))
    crop = grey.crop((max(0, x0 - mx0), max(0, y0 - my0), min(w, x1 + mx1), min(h, y1 + my1)))
    line = to_line(np.asarray(crop))
    return line, label_of(text_label), text_label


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
