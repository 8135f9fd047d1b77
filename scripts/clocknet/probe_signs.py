"""How well a clock-text network tells the three signs apart on clean clocks.

    /usr/bin/python3 scripts/clocknet/probe_signs.py models/clocknet.weights
    /usr/bin/python3 scripts/clocknet/probe_signs.py --by-font models/clocknet.weights   # and font by font

Renders signed clocks ("-12:34", "\u221212:34", "\u201312:34", ...) dark on light in every training font that
draws all three signs, at several sizes, cuts each around its ink with the recognizer's margins, reads it
with the weights file's network under PyTorch (weights_model.py), and prints for each sign drawn what was
read in its place. A reading whose digits are wrong counts as "other". With --by-font, also prints for each
font how many of each sign were read right: a network's sign errors tend to lie in a few fonts, at every
size. Needs what train.py needs.
"""

import argparse
import math
import os
import sys
from collections import Counter

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clocknet_data as data  # noqa: E402
import train  # noqa: E402
import weights_model  # noqa: E402

SIGN_NAMES = {"-": "hyphen-minus", "\u2212": "minus sign", "\u2013": "en dash"}
CLOCKS = ["12:34", "5:07", "48:19", "0:59", "137:22"]
SIZES = [12, 16, 24, 40]
# Of the ink height, as the recognizer cuts its lines.
VERTICAL_MARGIN = 0.15
HORIZONTAL_MARGIN = 0.25
TEXT_OF_CLASS = {cls: ch for ch, cls in data.CLASS_OF.items()}


def read(net, line):
    """The network's best path over one line picture, as text."""
    width = int(math.ceil(line.shape[1] / train.WIDTH_STEP) * train.WIDTH_STEP)
    (scores,) = weights_model.scores(net, [train.pad_to(train.normalise(line), width)])
    return "".join(TEXT_OF_CLASS.get(cls, "\ufffd") for cls in train.greedy_decode(scores))


def clean_line(font, size, text):
    canvas = Image.new("L", (size * (len(text) + 2), size * 3), 235)
    ImageDraw.Draw(canvas).text((size, size), text, font=font.at(size), fill=20)
    grey = np.asarray(canvas)
    ys, xs = np.nonzero(grey < 128)
    if ys.size == 0:
        return None  # a font whose glyphs draw nothing at this size
    top, bottom, left, right = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    height = bottom - top
    my = max(1, int(round(VERTICAL_MARGIN * height)))
    mx = max(1, int(round(HORIZONTAL_MARGIN * height)))
    return data.to_line(grey[top - my:bottom + my, max(0, left - mx):right + mx])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("weights")
    parser.add_argument("--by-font", action="store_true", help="also print each font's signs read right")
    args = parser.parse_args()
    net = weights_model.network(args.weights)
    fonts = [f for f in data.find_fonts() if not f.segment and f.has("".join(SIGN_NAMES))]
    read_as = Counter()
    by_font = []
    for font in fonts:
        font_read_as = Counter()  # (sign drawn, what was read in its place) in this font
        for size in SIZES:
            for sign in SIGN_NAMES:
                for clock in CLOCKS:
                    line = clean_line(font, size, sign + clock)
                    if line is None:
                        continue
                    reading = read(net, line)
                    font_read_as[sign, reading[:-len(clock)] if reading.endswith(clock) else "other"] += 1
        read_as.update(font_read_as)
        by_font.append((os.path.basename(font.path), font_read_as))
    if args.by_font:
        print("font: " + ", ".join(SIGN_NAMES.values()) + " read right")
        for name, counts in by_font:
            drawn = {sign: sum(n for (d, _), n in counts.items() if d == sign) for sign in SIGN_NAMES}
            print(f"{name}: " + ", ".join(f"{counts[sign, sign]}/{drawn[sign]}" for sign in SIGN_NAMES))
    print(f"{len(fonts)} fonts, sizes {SIZES}, {len(CLOCKS)} clocks each")
    for sign, name in SIGN_NAMES.items():
        total = sum(n for (drawn, _), n in read_as.items() if drawn == sign)
        parts = [f"{SIGN_NAMES.get(got, got or 'nothing')} {n / total:.1%}"
                 for (drawn, got), n in sorted(read_as.items(), key=lambda kv: -kv[1]) if drawn == sign]
        print(f"{name:>13} read as: " + ", ".join(parts))


if __name__ == "__main__":
    main()
