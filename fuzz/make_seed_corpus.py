#!/usr/bin/python3
"""Writes the small seed corpora in fuzz/corpus/<target>/ from the hostile tests' tiny pictures.

The output is committed; run this only to remake the seeds. Inputs that the fuzzers found are kept beside
them under names of their own and are not touched here.
"""
import base64
import pathlib

root = pathlib.Path(__file__).resolve().parent
pictures = sorted((root.parent / "tests" / "hostile" / "pictures").glob("*.*"))
pictures = [p for p in pictures if p.suffix != ".py"]


def write(target, name, data):
    folder = root / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


for picture in pictures:
    write("picture_decoder_fuzzer", "seed_" + picture.name, picture.read_bytes())

# Request lines; lines after the first script the recognizer: text, 0x1F, confidence byte.
def request(picture):
    return '{"png":"' + base64.b64encode(picture.read_bytes()).decode() + '"}'


for picture in pictures[:4]:
    write("request_line_fuzzer", "seed_" + picture.stem, request(picture) + "\n12:34\x1f\xc0\nhello\n -3:05 \x1f\x10\n")
write("request_line_fuzzer", "seed_fails", request(pictures[0]) + "\n!\n")
write("request_line_fuzzer", "seed_crlf_members", '{"a":[1,{"b":null}],"png":"' + base64.b64encode(pictures[0].read_bytes()).decode() + '","n":-1.5e300}\r\n1:02.5\x1f\xff\r\n')
write("request_line_fuzzer", "seed_empty_line", "\n")
write("request_line_fuzzer", "seed_not_object", "[{\"png\":\"AAAA\"}]")
write("request_line_fuzzer", "seed_png_number", '{"png":12}')
write("request_line_fuzzer", "seed_bad_base64", '{"png":"iVBO\\nRw0K"}')
write("request_line_fuzzer", "seed_nested", "[" * 64 + "]" * 64)
write("request_line_fuzzer", "seed_invalid_utf8", b'{"png":"\xc3(\xff"}\n')

for index, text in enumerate(["12:34", " -3:05\n", "1:02.5", "\uff2f1:23", "\u221212:00,123", "\u2013O:00",
                              "12:3", "1234:56", "1:234", "\u300012:34\u2029", "12:34.", "1:23,4567",
                              "\u00a0\u00859:59\u202f", "+1:00", "\u0661:23"]):
    write("clock_time_filter_fuzzer", "seed_%02d" % index, text)

# Grey pictures for the line finder: the width less one, then the pixels. Small clocks of the recognizer's
# tests, shrunk to fit the fuzzers' inputs.
from PIL import Image  # noqa: E402

for name in ["clock_on_grain", "small_clock", "glyph_glued_to_blurred_clock", "seven_segment"]:
    picture = Image.open(root.parent / "tests" / "clocknet" / "pictures" / (name + ".png")).convert("L")
    while picture.width * picture.height > 8000 or picture.width > 256:
        picture = picture.resize((picture.width * 3 // 4, picture.height * 3 // 4))
    write("line_finder_fuzzer", "seed_" + name, bytes([picture.width - 1]) + picture.tobytes())
