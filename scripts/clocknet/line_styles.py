"""Varied training lines: the font lines drawn with another weight, width, slant, spacing, a smaller
fraction or another kind of anti-aliasing, and digits drawn procedurally (seven segments, square cells,
dot matrix) the way clocks, terminal clocks and banner programs draw them, in no font file.

clocknet_data.render draws one of these for a share of its lines when clocknet_data.VARIATION is set
(train.py --variation). Every choice is drawn from the line's random generator, so the lines follow
from the seed. No font family is added: the procedural styles are drawn as shapes.
"""

import re

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

import clocknet_data as data

SCALE = 4  # procedural shapes are drawn this many times larger and box-filtered down, for anti-aliasing

# Square-cell digit patterns, written for this generator: rows top to bottom, '#' a lit cell.
CELLS_3X5 = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": ["..#", "..#", "..#", "..#", "..#"],
    "2": ["###", "..#", "###", "#..", "###"], "3": ["###", "..#", "###", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", "..#", "..#", "..#"],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "###"],
    ":": [".", "#", ".", "#", "."], ".": [".", ".", ".", ".", "#"],
    # hyphen two cells, minus sign as wide as a digit; an en dash would be drawn as the minus sign
    "-": ["..", "..", "##", "..", ".."], "\u2212": ["...", "...", "###", "...", "..."],
    "+": ["...", ".#.", "###", ".#.", "..."], "/": ["..#", "..#", ".#.", "#..", "#.."],
}
CELLS_5X7 = {
    "0": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": [".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    ":": [".", ".", "#", ".", "#", ".", "."], ".": [".", ".", ".", ".", ".", ".", "#"],
    ",": [".", ".", ".", ".", ".", "#", "#"],
    "-": ["...", "...", "...", "###", "...", "...", "..."],
    "\u2212": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    "+": [".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."],
    "/": ["....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."],
}
# Characters drawn by a glyph of a font at each lit cell, as banner programs draw them.
CELL_GLYPHS = "#\u2588@*$%&"

# Seven segments: a top, b top right, c bottom right, d bottom, e bottom left, f top left, g middle.
SEGMENTS = {
    "0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg", "5": "acdfg", "6": "acdefg",
    "7": "abc", "8": "abcdefg", "9": "abcdfg", "-": "g",
    # letters a segment display shows, none lit like a digit: they read as other text
    "A": "abcefg", "b": "cdefg", "C": "adef", "d": "bcdeg", "E": "adefg", "F": "aefg", "H": "bcefg",
    "L": "def", "P": "abefg", "U": "bcdef", "r": "eg", "n": "ceg", "o": "cdeg", "t": "defg",
}
SEGMENT_VARIANTS = {"7": "abcf", "9": "abcfg"}  # drawn so by some clocks; neither is lit like another digit


class ProceduralFace:
    """Stands in for a Font where the glyphs are drawn as shapes: what text it can draw, its family."""

    def __init__(self, family, chars, segment, sign_label):
        self.family = family
        self.path = "procedural:" + family  # names the face where train.py keys fonts by path
        self.chars = set(chars)
        self.segment = segment  # sample_text then draws every sign as the hyphen-minus
        self.sign_label = sign_label

    def has(self, text):
        return all(ch in self.chars or ch == " " for ch in text)

    def look_alikes(self):
        return set(), self.sign_label


CELL_LETTERS = "ABCDEFGHIJKLMNPQRSTUVWXYZabcdefhkmnprstuwxyz"  # drawn as random cell patterns, read as other
SEVEN_SEGMENT = ProceduralFace("Procedural seven segments", "0123456789:.-" + "AbCdEFHLPUrnot", True, {})
# The cells draw an en dash as the minus sign, so it is labelled as one.
BLOCK_CELLS = ProceduralFace("Procedural cells", "".join(CELLS_5X7) + "\u2013" + CELL_LETTERS, False,
                             {"\u2013": "\u2212"})
DOT_MATRIX = ProceduralFace("Procedural dot matrix", "".join(CELLS_5X7) + "\u2013" + CELL_LETTERS, False,
                            {"\u2013": "\u2212"})
FACES = (SEVEN_SEGMENT, BLOCK_CELLS, DOT_MATRIX)
FAMILIES = tuple(face.family for face in FACES)


def reduce(mask):
    """An L image SCALE times larger box-filtered down, as float coverage 0..1."""
    w, h = mask.size
    return np.asarray(mask.resize((max(1, w // SCALE), max(1, h // SCALE)), Image.BOX), np.float32) / 255


def tight(*layers):
    """The layers cut to the box of the first one's ink (all alike in size)."""
    ink = layers[0].max(axis=2) if layers[0].ndim == 3 else layers[0]
    rows, cols = np.nonzero(ink > 0.02)
    if rows.size == 0:
        return None
    return tuple(layer[rows.min():rows.max() + 1, cols.min():cols.max() + 1] for layer in layers)


def random_cells(rng, grid, digits):
    """A cell pattern for a glyph that is no digit: random, and at least 5 cells from every digit's."""
    rows, cols = len(grid["0"]), len(grid["0"][0])
    for _ in range(50):
        pattern = ["".join("#" if rng.random() < 0.45 else "." for _ in range(cols)) for _ in range(rows)]
        flat = "".join(pattern)
        if flat.count("#") >= 4 and all(sum(a != b for a, b in zip(flat, "".join(grid[d]))) >= 5
                                        for d in digits):
            return pattern
    return ["#" * cols] + ["#" + "." * (cols - 2) + "#"] * (rows - 2) + ["#" * cols]


def cell_ink(rng, text, height, dots):
    """Square cells or dots laid out on a grid (3x5 or 5x7 a digit): coverage of the lit and unlit cells."""
    grid = CELLS_5X7 if dots or "," in text or rng.random() < 0.55 else CELLS_3X5  # 3x5 has no comma
    rows = len(grid["0"])
    pitch_y = height * SCALE / rows
    # terminal cells are about twice as tall as wide; a clock's cells of two columns are square
    pitch_x = pitch_y * (1.0 if dots else rng.choice([rng.uniform(0.45, 0.65), rng.uniform(0.8, 1.1)]))
    fill = rng.uniform(0.45, 0.8) if dots else rng.choice([1.0, rng.uniform(0.85, 1.0), rng.uniform(0.55, 0.8)])
    glyph = None
    if not dots and rng.random() < 0.25:
        # each lit cell a character of a monospaced font, as banner programs print them
        monos = [f for f in FONTS_FOR_GLYPHS if "Mono" in f.path and any(c in f.chars for c in CELL_GLYPHS)]
        if monos:
            font = rng.choice(monos)
            glyph = (rng.choice([c for c in CELL_GLYPHS if c in font.chars]), font.at(max(4, int(pitch_y))))
    gap_cells = rng.choice([1, 1, 1, 0, 2])
    letters = {}
    widths = [len(grid.get(ch, grid["0"])[0]) for ch in text]
    total_cols = sum(widths) + gap_cells * (len(text) + 1)
    w, h = int(total_cols * pitch_x + 2 * SCALE), int(rows * pitch_y + 2 * SCALE)
    lit, unlit = Image.new("L", (w, h), 0), Image.new("L", (w, h), 0)
    draw_lit, draw_unlit = ImageDraw.Draw(lit), ImageDraw.Draw(unlit)
    col = gap_cells
    for ch, width in zip(text, widths):
        if ch == " ":
            col += width
            continue
        if ch not in grid:
            letters.setdefault(ch, random_cells(rng, grid, "0123456789"))
        pattern = grid.get(ch) or letters[ch]
        for r, line in enumerate(pattern):
            for c, cell in enumerate(line):
                x0, y0 = SCALE + (col + c) * pitch_x, SCALE + r * pitch_y
                box = [x0 + pitch_x * (1 - fill) / 2, y0 + pitch_y * (1 - fill) / 2,
                       x0 + pitch_x * (1 + fill) / 2 - 1, y0 + pitch_y * (1 + fill) / 2 - 1]
                target = draw_lit if cell == "#" else draw_unlit
                if glyph is not None:
                    if cell == "#":
                        draw_lit.text((x0 + pitch_x / 2, y0 + pitch_y / 2), glyph[0], font=glyph[1], fill=255,
                                      anchor="mm")
                elif dots:
                    target.ellipse(box, fill=255)
                else:
                    target.rectangle(box, fill=255)
        col += width + gap_cells
    if glyph is None and not dots and fill == 1.0 and gap_cells and rng.random() < 0.3:
        # only the rim of each digit's joined cells, as outline banner fonts and hollow block digits draw it
        rim = max(SCALE, int(min(pitch_x, pitch_y) * rng.uniform(0.15, 0.35)))
        inner = lit.filter(ImageFilter.MinFilter(2 * (rim // 2) + 1))
        lit = Image.fromarray(np.maximum(np.asarray(lit, np.int16) - np.asarray(inner, np.int16), 0).astype(np.uint8))
    return reduce(lit), reduce(unlit)


def segment_polygon(x0, y0, x1, y1, thickness, pointed):
    """A segment along the line (x0,y0)-(x1,y1), horizontal or vertical, its ends pointed or square."""
    t = thickness / 2
    if y0 == y1:
        if pointed:
            return [(x0, y0), (x0 + t, y0 - t), (x1 - t, y0 - t), (x1, y0), (x1 - t, y0 + t), (x0 + t, y0 + t)]
        return [(x0, y0 - t), (x1, y0 - t), (x1, y0 + t), (x0, y0 + t)]
    if pointed:
        return [(x0, y0), (x0 + t, y0 + t), (x0 + t, y1 - t), (x0, y1), (x0 - t, y1 - t), (x0 - t, y0 + t)]
    return [(x0 - t, y0), (x0 + t, y0), (x0 + t, y1), (x0 - t, y1)]


def seven_segment_ink(rng, text, height):
    """Seven-segment digits: coverage of the lit segments and of the unlit ones."""
    H = height * SCALE
    W = H * rng.uniform(0.42, 0.62)  # digit width
    t = H * rng.uniform(0.07, 0.17)  # segment thickness
    gap = t * rng.choice([0.0, rng.uniform(0.1, 0.45)])  # between segment ends
    slant = rng.choice([0.0, 0.0, rng.uniform(0.05, 0.22)])  # of the width per height, leaning right
    pointed = rng.random() < 0.6
    advance = W + H * rng.uniform(0.12, 0.35)
    variants = {ch: lit for ch, lit in SEGMENT_VARIANTS.items() if rng.random() < 0.3}
    ends = {"a": ((t / 2, t / 2), (W - t / 2, t / 2)), "g": ((t / 2, H / 2), (W - t / 2, H / 2)),
            "d": ((t / 2, H - t / 2), (W - t / 2, H - t / 2)), "f": ((t / 2, t / 2), (t / 2, H / 2)),
            "b": ((W - t / 2, t / 2), (W - t / 2, H / 2)), "e": ((t / 2, H / 2), (t / 2, H - t / 2)),
            "c": ((W - t / 2, H / 2), (W - t / 2, H - t / 2))}
    width = int(sum(advance if ch in SEGMENTS or ch == " " else t * 2.5 for ch in text) + slant * H + 4 * SCALE)
    lit, unlit = Image.new("L", (width, int(H + 2 * SCALE)), 0), Image.new("L", (width, int(H + 2 * SCALE)), 0)
    draw_lit, draw_unlit = ImageDraw.Draw(lit), ImageDraw.Draw(unlit)

    def sheared(points, x):
        return [(2 * SCALE + x + px + slant * (H - py), SCALE + py) for px, py in points]

    x = 0.0
    for ch in text:
        if ch in SEGMENTS:
            on = variants.get(ch, SEGMENTS[ch])
            for name, ((ax, ay), (bx, by)) in ends.items():
                if ax == bx:
                    ay, by = ay + gap, by - gap
                else:
                    ax, bx = ax + gap, bx - gap
                shape = sheared(segment_polygon(ax, ay, bx, by, t, pointed), x)
                (draw_lit if name in on else draw_unlit).polygon(shape, fill=255)
            x += advance
        elif ch in ":.":
            side = t * 1.15
            spots = [H * 0.3, H * 0.7] if ch == ":" else [H - side / 2]
            for cy in spots:
                square = [(0, cy - side / 2), (side, cy - side / 2), (side, cy + side / 2), (0, cy + side / 2)]
                draw_lit.polygon(sheared(square, x + t * 0.6), fill=255)
            x += t * 2.5
        else:
            x += advance
    return reduce(lit), reduce(unlit)


FRACTION = re.compile(r"^(.*\d:\d\d)([.,]\d+)(.*)$")


def font_ink(rng, text, font, size):
    """The text in a font file, drawn with a random weight, letter spacing, smaller fraction and kind of
    anti-aliasing: coverage, one channel or three (subpixel colour)."""
    r = rng.random()
    # FreeType's hinted grey (PIL's own), drawn 4x and box-filtered (unhinted outlines), bilevel, or
    # three columns a pixel (subpixel anti-aliasing, as LCD-tuned desktops draw text)
    mode = "hinted" if r < 0.45 else "unhinted" if r < 0.7 else "bilevel" if r < 0.8 else "subpixel"
    scale = {"hinted": 1, "bilevel": 1, "unhinted": SCALE, "subpixel": 3}[mode]
    weight = rng.random()
    bolder = max(1, int(round(size * scale * rng.uniform(0.015, 0.05)))) if weight < 0.15 else 0
    thinner = 0.15 <= weight < 0.27 and size >= 14  # light faces of bold families, thin renderers
    # outlined glyphs, as display faces and on-screen titles draw them: only the stroke around each glyph
    hollow = 0.27 <= weight < 0.33 and size >= 16
    if hollow:
        bolder = max(1, int(round(size * scale * rng.uniform(0.03, 0.07))))
    spacing = size * scale * rng.uniform(-0.04, 0.35) if rng.random() < 0.2 else 0.0
    match = FRACTION.match(text)
    runs = [(text, font.at(size * scale))]
    if match and rng.random() < 0.5:
        small = font.at(max(5, int(round(size * scale * rng.uniform(0.5, 0.8)))))
        runs = [(match.group(1), runs[0][1]), (match.group(2), small), (match.group(3), runs[0][1])]
    big = size * scale
    w = int(sum(f.getlength(t) for t, f in runs) + len(text) * max(spacing, 0) + 2 * big + 2 * bolder)
    h = int(3 * big)
    mask = Image.new("L", (w, h), 0)
    draw = ImageDraw.Draw(mask)
    if mode == "bilevel":
        draw.fontmode = "1"
    x, baseline = big, 2 * big
    for part, f in runs:
        pieces = [part] if spacing == 0 else list(part)
        for piece in pieces:
            if piece:
                draw.text((x, baseline), piece, font=f, fill=0 if hollow else 255, anchor="ls",
                          stroke_width=bolder, stroke_fill=255)
                x += f.getlength(piece) + (spacing if spacing else 0)
    if thinner and scale > 1:
        mask = mask.filter(ImageFilter.MinFilter(3))  # a third or a quarter of a pixel off each edge
    if mode == "unhinted":
        return reduce(mask)[:, :, None]
    coverage = np.asarray(mask, np.float32) / 255
    if thinner and scale == 1:
        coverage = np.clip((coverage - 0.2) / 0.8, 0, 1)  # the edges' partial coverage lowered
    if mode != "subpixel":
        return coverage[:, :, None]
    # three columns a pixel: filtered across five columns as LCD filters do, one channel from each column
    rows = coverage[: (h // 3) * 3].reshape(h // 3, 3, w).mean(axis=1)
    kernel = np.array([1, 2, 3, 2, 1], np.float32) / 9
    rows = np.apply_along_axis(lambda c: np.convolve(c, kernel, mode="same"), 1, rows)
    cols = (w // 3) * 3
    channels = rows[:, :cols].reshape(rows.shape[0], cols // 3, 3)
    return channels[:, :, ::-1] if rng.random() < 0.5 else channels  # RGB or BGR stripes


FONTS_FOR_GLYPHS = []  # the training fonts, for the glyph cells; set by render_varied


def paint(base, coverage, colour, offset=(0, 0), strength=1.0):
    """Blends colour into the float RGB array through coverage (one channel or three) at offset."""
    x, y = offset
    h, w = coverage.shape[:2]
    region = base[y:y + h, x:x + w]
    a = coverage[: region.shape[0], : region.shape[1]] * strength
    region[:] = region * (1 - a) + np.asarray(colour, np.float32) * a


def render_varied(rng, fonts):
    """One varied training line, as clocknet_data.render returns it."""
    FONTS_FOR_GLYPHS[:] = fonts
    plain = [f for f in fonts if not f.segment]
    r = rng.random()
    face = SEVEN_SEGMENT if r < 0.1 else BLOCK_CELLS if r < 0.22 else DOT_MATRIX if r < 0.3 else rng.choice(plain)
    text = data.sample_text(rng, face)
    size = int(round(rng.choice([rng.uniform(9, 18), rng.uniform(12, 40), rng.uniform(30, 70)])))
    ghost = None
    if face is SEVEN_SEGMENT:
        ink, ghost = seven_segment_ink(rng, text, size)
    elif face in (BLOCK_CELLS, DOT_MATRIX):
        ink, ghost = cell_ink(rng, text, max(7 if face is DOT_MATRIX else 5, size), face is DOT_MATRIX)
    else:
        ink = font_ink(rng, text, face, size)
    if ghost is not None:
        ink, ghost = tight(ink, ghost)[:2] if tight(ink, ghost) else (None, None)
        ink, ghost = (ink[:, :, None], ghost[:, :, None]) if ink is not None else (None, None)
    else:
        cut = tight(ink)
        ink = cut[0] if cut else None
    if ink is None:
        return None
    procedural = face in FACES
    fg, bg = data.lcd_colours(rng) if face is SEVEN_SEGMENT and rng.random() < 0.6 else data.colours(rng)
    ink_h, ink_w = ink.shape[:2]
    pad = max(size, ink_h)
    w, h = ink_w + 2 * pad, ink_h + 2 * pad
    canvas = np.asarray(data.background(rng, (w, h), bg), np.float32).copy()
    if ghost is not None and rng.random() < 0.35:
        # unlit segments and cells faintly showing, as on LCDs and LED matrices
        paint(canvas, ghost, bg + (np.asarray(fg) - bg) * rng.uniform(0.06, 0.22), (pad, pad))
    effect = rng.random()
    solid = ink.max(axis=2, keepdims=True)
    if effect < 0.08:
        offset = max(1, size // 15)
        paint(canvas, solid, tuple(int(c * 0.3) for c in bg), (pad + offset, pad + offset))
    elif effect < 0.2:
        # an outline of another colour, as video players draw their on-screen text
        border = max(1, int(size * rng.uniform(0.04, 0.1)))
        grown = np.asarray(Image.fromarray((solid[:, :, 0] * 255).astype(np.uint8)).filter(
            ImageFilter.MaxFilter(2 * border + 1)), np.float32)[:, :, None] / 255
        paint(canvas, grown, random_dark_or_light(rng, fg), (pad, pad))
    elif effect < 0.26 and procedural:
        # glow of lit segments and cells
        glow = np.asarray(Image.fromarray((solid[:, :, 0] * 255).astype(np.uint8)).filter(
            ImageFilter.GaussianBlur(max(1.0, ink_h * rng.uniform(0.04, 0.12)))), np.float32)[:, :, None] / 255
        paint(canvas, glow, fg, (pad, pad), rng.uniform(0.4, 0.9))
    paint(canvas, ink, fg, (pad, pad))
    mask = np.zeros((h, w), np.float32)
    mask[pad:pad + ink_h, pad:pad + ink_w] = solid[:, :, 0]
    image = Image.fromarray(np.clip(canvas, 0, 255).astype(np.uint8))
    mask_image = Image.fromarray((mask * 255).astype(np.uint8))
    if rng.random() < 0.25 and not set(data.SIGNS) & set(text):
        # condensed or extended: the line scaled across; never a sign, whose length against the digits'
        # height tells the three apart (scaled, they cost the first training 3 signs on bench/pictures)
        factor = rng.uniform(0.65, 1.4)
        new_w = max(4, int(w * factor))
        image, mask_image = image.resize((new_w, h), Image.BILINEAR), mask_image.resize((new_w, h), Image.BILINEAR)
        w = new_w
    if rng.random() < 0.2 and not procedural:
        # slanted: sheared about the middle row (the seven-segment digits draw their own slant)
        k = rng.uniform(-0.12, 0.28)
        matrix = (1, k, -k * h / 2, 0, 1, 0)
        edge = tuple(int(v) for v in np.median(np.asarray(image).reshape(-1, 3), axis=0))
        image = image.transform((w, h), Image.AFFINE, matrix, Image.BILINEAR, fillcolor=edge)
        mask_image = mask_image.transform((w, h), Image.AFFINE, matrix, Image.BILINEAR, fillcolor=0)
    box = mask_image.point(lambda v: 255 if v > 60 else 0).getbbox()
    if box is None:
        return None
    line = data.finish_line(rng, image, box)
    return (line, data.label_of(text), text, face) if line is not None else None


def random_dark_or_light(rng, fg):
    """An outline colour that stands apart from the text colour."""
    return (rng.randint(0, 40),) * 3 if data.luminance(fg) > 110 else (rng.randint(215, 255),) * 3
