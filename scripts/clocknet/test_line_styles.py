"""The varied training lines: procedural glyphs that cannot be read as another character, labels of the
signs as the faces draw them, and lines that follow from the seed.

    /usr/bin/python3 -m unittest discover -s scripts/clocknet -p 'test_*.py'
"""

import os
import random
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clocknet_data as data  # noqa: E402
import line_styles as styles  # noqa: E402

DIGITS = "0123456789"


def cells_apart(a, b):
    return sum(x != y for x, y in zip("".join(a), "".join(b)))


class ProceduralGlyphsTest(unittest.TestCase):
    def test_glyphs_of_a_grid_differ_and_fit_it(self):
        for name, grid in (("3x5", styles.CELLS_3X5), ("5x7", styles.CELLS_5X7)):
            rows = len(grid["0"])
            for ch, pattern in grid.items():
                with self.subTest(grid=name, glyph=ch):
                    self.assertEqual(len(pattern), rows)
                    self.assertEqual(len(set(map(len, pattern))), 1, "ragged rows")
            patterns = [tuple(grid[d]) for d in DIGITS]
            self.assertEqual(len(set(patterns)), 10, f"two digits alike in {name}")
            # the signs differ in width, as in the fonts: hyphen-minus narrower than the minus sign
            self.assertLess(len(grid["-"][0]), len(grid["\u2212"][0]))

    def test_segment_letters_and_variants_are_lit_like_no_other_digit(self):
        digits = {ch: set(lit) for ch, lit in styles.SEGMENTS.items() if ch in DIGITS}
        for ch, lit in list(styles.SEGMENTS.items()) + list(styles.SEGMENT_VARIANTS.items()):
            others = [d for d, segments in digits.items() if segments == set(lit) and d != ch]
            self.assertEqual(others, [], f"{ch!r} lit as {others}")

    def test_random_cells_stay_apart_from_every_digit(self):
        rng = random.Random(3)
        for grid in (styles.CELLS_3X5, styles.CELLS_5X7):
            for _ in range(200):
                pattern = styles.random_cells(rng, grid, DIGITS)
                self.assertGreaterEqual(min(cells_apart(pattern, grid[d]) for d in DIGITS), 5)


class VariedLinesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Two faces that the test machine has (fonts-dejavu-core), not the whole training list, which only
        # a training machine installs.
        with tempfile.TemporaryDirectory() as folder:
            fonts = os.path.join(folder, "fonts.txt")
            with open(fonts, "w", encoding="utf-8") as f:
                for name in ("DejaVuSans.ttf", "DejaVuSansMono.ttf"):
                    f.write(f"/usr/share/fonts/truetype/dejavu/{name}\tfonts-dejavu-core\n")
            cls.fonts = data.find_fonts(fonts)

    def setUp(self):
        self.saved = data.VARIATION, data.VARIED_SHARE

    def tearDown(self):
        data.VARIATION, data.VARIED_SHARE = self.saved

    def test_signs_labelled_as_drawn(self):
        rng = random.Random(5)
        for face, absent in ((styles.SEVEN_SEGMENT, "\u2212\u2013"), (styles.BLOCK_CELLS, "\u2013"),
                             (styles.DOT_MATRIX, "\u2013")):
            texts = [data.sample_text(rng, face) for _ in range(300)]
            with self.subTest(face.family):
                self.assertFalse([t for t in texts if set(absent) & set(t)])
                self.assertTrue([t for t in texts if ":" in t], "no clock drawn")

    def test_lines_follow_from_the_seed(self):
        data.VARIATION, data.VARIED_SHARE = True, 1.0
        first, second = (data.generate(11, 40, self.fonts) for _ in range(2))
        for a, b in zip(first, second):
            self.assertEqual(a[2], b[2])
            self.assertTrue((a[0] == b[0]).all(), a[2])
        faces = {sample[3].path for sample in first}
        self.assertTrue(faces & {face.path for face in styles.FACES}, "no procedural line in 40")
        for line, labels, text, _ in first:
            self.assertEqual(line.shape[0], data.LINE_HEIGHT)
            self.assertEqual(labels, data.label_of(text))

    def test_without_variation_no_line_is_varied(self):
        data.VARIATION = False
        paths = {font.path for font in self.fonts}
        self.assertTrue(all(sample[3].path in paths for sample in data.generate(11, 40, self.fonts)))


if __name__ == "__main__":
    unittest.main()
