#!/usr/bin/python3
"""Writes the tiny valid pictures that the hostile tests mutate and the fuzzers start from.

Run with Debian's /usr/bin/python3 (python3-pil); the output is committed, so this runs only to remake it.
"""
import io
import pathlib

from PIL import Image, ImageDraw

here = pathlib.Path(__file__).resolve().parent


def picture(mode="L", size=(12, 8)):
    image = Image.new("RGB", size, "white")
    draw = ImageDraw.Draw(image)
    draw.rectangle((2, 2, 6, 5), fill=(200, 30, 30))
    draw.line((0, 7, 11, 0), fill=(10, 10, 120))
    return image.convert(mode)


def save(name, image, **options):
    buffer = io.BytesIO()
    image.save(buffer, **options)
    (here / name).write_bytes(buffer.getvalue())


save("grey.png", picture("L"), format="PNG")
save("rgba_interlaced.png", picture("RGBA"), format="PNG", interlace=1)
save("palette.png", picture("P"), format="PNG", bits=4)
save("baseline.jpg", picture("RGB"), format="JPEG", quality=80)
save("progressive.jpg", picture("L"), format="JPEG", progressive=True)
second = picture("P").transpose(Image.Transpose.FLIP_LEFT_RIGHT)
save("two_frames.gif", picture("P"), format="GIF", save_all=True, append_images=[second])
save("lzw.tif", picture("RGB"), format="TIFF", compression="tiff_lzw")
save("bilevel.tif", picture("1"), format="TIFF", compression="group4")
# Stored 12 x 8, tagged "rotate 90 degrees to view": the decoder must hand over the stored image.
save("rotated_by_tag.tif", picture("RGB"), format="TIFF", compression="tiff_lzw", tiffinfo={274: 6})
save("plain.bmp", picture("RGB"), format="BMP")
save("grey.pgm", picture("L"), format="PPM")
save("lossless.webp", picture("RGB"), format="WEBP", lossless=True)
save("tiny.jp2", picture("RGB"), format="JPEG2000")
