"""The training generator's font lists: it draws the listed files in order and stops on a missing file,
a held-out family or a malformed line.

    /usr/bin/python3 -m unittest discover -s scripts/clocknet -p 'test_*.py'
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clocknet_data as data  # noqa: E402

SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
HEADER = "# comment\n\n"


class FontListTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def fonts(self, training, held_out=HEADER):
        return data.find_fonts(self.write("training.txt", training), self.write("held_out.txt", held_out))

    def test_listed_files_in_their_order(self):
        fonts = self.fonts(f"{HEADER}{MONO}\tfonts-dejavu-core\n{SANS}\tfonts-dejavu-core\n")
        self.assertEqual([font.path for font in fonts], [MONO, SANS])

    def test_refusals_name_the_file_and_the_cause(self):
        missing = "/usr/share/fonts/truetype/none/Missing.ttf"
        cases = [
            ("missing file", f"{SANS}\tfonts-dejavu-core\n{missing}\tfonts-none\n", HEADER,
             [missing, "fonts-none"]),
            ("held-out family", f"{SANS}\tfonts-dejavu-core\n", f"{HEADER}DejaVu Sans\tfonts-dejavu-core\n",
             [SANS, "'DejaVu Sans'", "measuring"]),
            ("no package", f"{SANS}\n", HEADER, ["training.txt:1", "2 tab-separated fields"]),
            ("held-out list without its package", f"{SANS}\tfonts-dejavu-core\n", "DejaVu Sans\n",
             ["held_out.txt:1"]),
        ]
        for what, training, held_out, expected in cases:
            with self.subTest(what), self.assertRaises(data.FontListError) as caught:
                self.fonts(training, held_out)
            for part in expected:
                self.assertIn(part, str(caught.exception.code), what)

    def test_another_family_of_the_same_package_is_drawn(self):
        fonts = self.fonts(f"{MONO}\tfonts-dejavu-core\n", f"{HEADER}DejaVu Sans\tfonts-dejavu-core\n")
        self.assertEqual([font.path for font in fonts], [MONO])

    def test_committed_lists_agree(self):
        """No committed training font is of a committed held-out family (the generator would stop)."""
        held_out = data.held_out_families()
        for path, package in data.read_font_list(data.TRAINING_FONTS, 2):
            if os.path.isfile(path):
                self.assertNotIn(data.family_name(path), held_out, f"{path} ({package})")


if __name__ == "__main__":
    unittest.main()
