"""Screen-like training scenes for the text-line detector, each with the boxes of its text lines.

A scene is a grey picture the size of a screen region (a few dozen to a few hundred pixels each way, now and
then larger) holding text lines of words, numbers and clock times at mixed sizes (about 6 to 80 pixels of ink),
and the things around text on a screen that are no text: icons, buttons and badges, progress bars and
separators, rounded boxes, gradients and photo-like backgrounds, dark and light, with shadows, outlines and
highlights, and seven-segment digits. The targets are maps at the detector's stride (STRIDE pixels a cell):

- line: the share of the cell inside the box of a text line (tight around its text's ink, icons left out);
- core: the share of the cell inside the middle band of a line box (CORE_SHARE of its height, at least
  MIN_CORE pixels), which keeps lines one above the other apart;
- height: log2 of the line's ink height in pixels, where the core is.

Texts, fonts, icon shapes and backgrounds come from the clock-text line generator (scripts/clocknet), so the
fonts drawn are exactly those of scripts/clocknet/training_fonts.txt, and a font of a family that
bench/held_out_fonts.txt keeps for measuring stops the generator.

    /usr/bin/python3 scripts/line_detector/scenes.py --show 12 --out out/linedet-scenes   # pictures to look at
"""

import argparse
import math
import os
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "clocknet"))
import clocknet_data as data  # noqa: E402

STRIDE = 4  # picture pixels per map cell: the network pools twice by 2
CORE_SHARE = 0.4
MIN_CORE = 3


def log_uniform(rng, low, high):
    return math.exp(rng.uniform(math.log(low), math.log(high)))


def scene_size(rng):
    """Width and height of a scene, multiples of STRIDE: mostly the size of a selected region."""
    r = rng.random()
    if r < 0.55:
        w, h = log_uniform(rng, 24, 320), log_uniform(rng, 12, 120)
    elif r < 0.9:
        w, h = log_uniform(rng, 60, 480), log_uniform(rng, 40, 240)
    else:
        w, h = log_uniform(rng, 200, 640), log_uniform(rng, 120, 400)
    return max(STRIDE * 4, int(w) // STRIDE * STRIDE), max(STRIDE * 3, int(h) // STRIDE * STRIDE)


def line_text(rng, font):
    r = rng.random()
    if r < 0.55:
        return data.sample_text(rng, font)
    if r < 0.7:
        text = data.number_text(rng)
    else:
        text = " ".join(data.word(rng) for _ in range(rng.randint(1, 4)))
    return text if font.has(text) else data.clock_text(rng, font)


def overlaps(box, boxes, gap_x, gap_y):
    x0, y0, x1, y1 = box
    return any(x0 < b[2] + gap_x and b[0] < x1 + gap_x and y0 < b[3] + gap_y and b[1] < y1 + gap_y for b in boxes)


def place_lines(rng, fonts, size, dark):
    """The lines of a scene: (font, pil font, text, origin, ink box), not overlapping each other."""
    w, h = size
    segment = [f for f in fonts if f.segment]
    plain = [f for f in fonts if not f.segment]
    # one size for most lines of a scene, as in a dialog; other sizes beside it now and then
    main_ink = min(log_uniform(rng, 6, 80), h * rng.uniform(0.45, 0.9))
    lines = []
    boxes = []
    for _ in range(rng.choice([1, 1, 2, 2, 3, 4, 6, 10])):
        for _attempt in range(6):
            ink = main_ink if rng.random() < 0.6 else min(log_uniform(rng, 6, 80), h * 0.9)
            if ink < 5:
                continue
            font = rng.choice(segment if segment and rng.random() < 0.12 else plain)
            text = line_text(rng, font)
            pil_font = font.at(max(6, int(round(ink * rng.uniform(1.05, 1.45)))))
            left, top, right, bottom = pil_font.getbbox(text)
            bw, bh = right - left, bottom - top
            if bw <= 0 or bh <= 0 or bw > w - 2 or bh > h - 2:
                continue
            x = rng.randint(-bw // 6, w - bw + bw // 6) if rng.random() < 0.15 else rng.randint(1, w - bw - 1)
            y = rng.randint(1, h - bh - 1)
            box = (x, y, x + bw, y + bh)
            if overlaps(box, boxes, 1.2 * bh, 0.2 * bh):
                continue
            boxes.append(box)
            lines.append((font, pil_font, text, (x - left, y - top), box))
            break
    return lines


def draw_clutter(rng, draw, size, fg, bg, keep_out):
    """Things that are no text: icons, bars, separators, boxes, dots. Kept off the line boxes."""
    w, h = size
    for _ in range(rng.choice([0, 0, 1, 2, 3, 5, 8])):
        colour = fg if rng.random() < 0.6 else data.random_colour(rng)
        kind = rng.random()
        if kind < 0.4:
            s = int(log_uniform(rng, 5, max(6, min(w, h) * 0.8)))
            x, y = rng.randint(0, max(0, w - s)), rng.randint(0, max(0, h - s))
            box = (x, y, x + s, y + s)
            if not overlaps(box, keep_out, 2, 2):
                data.draw_shape(draw, rng.choice(data.SHAPES), box, colour, rng.randint(0, 2**31))
        elif kind < 0.6:
            # a progress bar or slider: long, thin, maybe partly filled
            length = int(w * rng.uniform(0.2, 1.0))
            thick = rng.randint(1, max(2, h // 10))
            x, y = rng.randint(0, w - length), rng.randint(0, max(0, h - thick))
            box = (x, y, x + length, y + thick)
            if not overlaps(box, keep_out, 1, 1):
                draw.rounded_rectangle(box, radius=thick // 2, outline=colour)
                draw.rectangle((x, y, x + int(length * rng.random()), y + thick), fill=colour)
        elif kind < 0.75:
            # a separator line across the scene
            if rng.random() < 0.5:
                y = rng.randint(0, h - 1)
                if not overlaps((0, y, w, y + 1), keep_out, 0, 1):
                    draw.line((0, y, w, y), fill=colour, width=1)
            else:
                x = rng.randint(0, w - 1)
                if not overlaps((x, 0, x + 1, h), keep_out, 1, 0):
                    draw.line((x, 0, x, h), fill=colour, width=rng.randint(1, 2))
        elif kind < 0.9:
            # an empty box or button outline
            bw, bh = int(w * rng.uniform(0.1, 0.6)), int(h * rng.uniform(0.1, 0.6))
            x, y = rng.randint(0, w - bw), rng.randint(0, h - bh)
            box = (x, y, x + bw, y + bh)
            if not overlaps(box, keep_out, 1, 1):
                draw.rounded_rectangle(box, radius=rng.randint(0, max(0, min(bw, bh) // 2)), outline=colour,
                                       width=rng.randint(1, 2))
        else:
            # a row of dots or small squares (pager, rating, grain of a pattern)
            s = rng.randint(2, 6)
            y, x = rng.randint(0, h - s), rng.randint(0, w // 2)
            for i in range(rng.randint(2, 8)):
                box = (x + i * 3 * s, y, x + i * 3 * s + s, y + s)
                if box[2] < w and not overlaps(box, keep_out, 1, 1):
                    (draw.ellipse if rng.random() < 0.5 else draw.rectangle)(box, fill=colour)


def scene(rng, fonts):
    """One scene: (grey uint8 array H x W, list of line ink boxes)."""
    size = scene_size(rng)
    w, h = size
    fg, bg = data.colours(rng)
    canvas = data.background(rng, size, bg)
    draw = ImageDraw.Draw(canvas)
    lines = place_lines(rng, fonts, size, dark=data.luminance(bg) < 128)
    boxes = [line[4] for line in lines]

    # buttons, badges and highlighted rows behind some lines
    for font, pil_font, text, origin, box in lines:
        if rng.random() < 0.25:
            bh = box[3] - box[1]
            gx, gy = int(bh * rng.uniform(0.2, 1.0)), int(bh * rng.uniform(0.15, 0.6))
            colour = tuple(int(b * 0.4 + c * 0.6) for b, c in zip(bg, data.random_colour(rng)))
            if abs(data.luminance(colour) - data.luminance(fg)) < 60:
                colour = tuple(255 - c for c in fg)
            back = (box[0] - gx, box[1] - gy, box[2] + gx, box[3] + gy)
            if rng.random() < 0.3:
                back = (0, back[1], w, back[3])  # a highlighted row of a list
            draw.rounded_rectangle(back, radius=int(bh * rng.uniform(0, 0.7)), fill=colour)
    draw_clutter(rng, draw, size, fg, bg, boxes)

    for font, pil_font, text, origin, box in lines:
        colour = fg
        if rng.random() < 0.2:
            colour = data.random_colour(rng)
            if abs(data.luminance(colour) - data.luminance(bg)) < 60:
                colour = fg
        if font.segment and rng.random() < 0.5:
            ghost = "".join("8" if c.isdigit() else c for c in text)
            draw.text(origin, ghost, font=pil_font,
                      fill=tuple(int(b + (f - b) * rng.uniform(0.08, 0.25)) for f, b in zip(colour, bg)))
        effect = rng.random()
        if effect < 0.12:
            offset = max(1, pil_font.size // 15)
            draw.text((origin[0] + offset, origin[1] + offset), text, font=pil_font,
                      fill=tuple(int(c * 0.3) for c in bg))
        stroke = max(1, int(pil_font.size * rng.uniform(0.03, 0.08))) if 0.12 <= effect < 0.2 else 0
        draw.text(origin, text, font=pil_font, fill=colour, stroke_width=stroke,
                  stroke_fill=data.random_colour(rng) if stroke else None)
        if rng.random() < 0.15:
            # an icon beside the text, which is no part of its line's box
            bh = box[3] - box[1]
            s = max(4, int(bh * rng.uniform(0.7, 1.2)))
            gap = int(bh * rng.uniform(0.1, 1.0))
            x = box[0] - gap - s if rng.random() < 0.6 else box[2] + gap
            ibox = (x, box[1] + (bh - s) // 2, x + s, box[1] + (bh - s) // 2 + s)
            if not overlaps(ibox, [b for b in boxes if b != box], 1, 1):
                data.draw_shape(draw, rng.choice(data.SHAPES), ibox, colour, rng.randint(0, 2**31))

    if rng.random() < 0.12:
        canvas = canvas.filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.0)))
    if rng.random() < 0.15:
        factor = rng.uniform(0.4, 0.8)
        small = canvas.resize((max(1, int(w * factor)), max(1, int(h * factor))), Image.BILINEAR)
        canvas = small.resize((w, h), rng.choice([Image.BILINEAR, Image.NEAREST]))
    grey = np.asarray(canvas.convert("L"))
    if rng.random() < 0.1:
        noise = np.random.default_rng(rng.randint(0, 2**31)).normal(0, rng.uniform(2, 10), grey.shape)
        grey = np.clip(grey + noise, 0, 255).astype(np.uint8)
    return grey, boxes


def targets(size, boxes):
    """The line, core and height maps (each H/STRIDE x W/STRIDE float32) of a scene of `size` (w, h)."""
    w, h = size
    line = np.zeros((h, w), np.float32)
    core = np.zeros((h, w), np.float32)
    height = np.zeros((h, w), np.float32)
    for x0, y0, x1, y1 in sorted(boxes, key=lambda b: b[1] - b[3]):  # the smaller line wins where they meet
        x0, x1 = max(0, x0), min(w, x1)
        bh = y1 - y0
        line[y0:y1, x0:x1] = 1
        half = max(MIN_CORE, CORE_SHARE * bh) / 2
        centre = (y0 + y1) / 2
        c0, c1 = int(round(centre - half)), int(round(centre + half))
        core[c0:c1, x0:x1] = 1
        height[c0:c1, x0:x1] = math.log2(bh)
    cells = lambda m: m.reshape(h // STRIDE, STRIDE, w // STRIDE, STRIDE).mean((1, 3))
    core_cells = cells(core)
    height_cells = cells(height) / np.maximum(core_cells, 1e-6)
    return cells(line), core_cells, height_cells


def generate(seed, count, fonts):
    """`count` scenes from `seed`: a list of (grey, line map, core map, height map)."""
    rng = random.Random(seed)
    out = []
    while len(out) < count:
        grey, boxes = scene(rng, fonts)
        out.append((grey, *targets((grey.shape[1], grey.shape[0]), boxes)))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--show", type=int, default=12, help="scenes to write")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", default="out/linedet-scenes")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    fonts = data.find_fonts()
    rng = random.Random(args.seed)
    for i in range(args.show):
        grey, boxes = scene(rng, fonts)
        picture = Image.fromarray(grey).convert("RGB")
        draw = ImageDraw.Draw(picture)
        for box in boxes:
            draw.rectangle((box[0] - 1, box[1] - 1, box[2], box[3]), outline=(255, 0, 0))
        picture.save(os.path.join(args.out, f"{i:03d}.png"))


if __name__ == "__main__":
    main()
