#pragma once

// Pictures built to attack the decoder: headers that lie, real decompression bombs, damaged copies.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace trr::testing {

/// The tiny valid pictures in tests/hostile/pictures/, one or more in each format the decoder reads; each
/// shows 12 x 8 pixels as stored.
inline constexpr std::array kTinyPictures = {
    "grey.png",    "rgba_interlaced.png", "palette.png", "baseline.jpg", "progressive.jpg", "two_frames.gif", "lzw.tif",
    "bilevel.tif", "rotated_by_tag.tif",  "plain.bmp",   "grey.pgm",     "lossless.webp",   "tiny.jp2",
};

/// A PNG file made of its signature, an IHDR chunk with these fields and one IDAT chunk holding `idat`, then
/// IEND; all chunk checksums correct.
std::string pngFile(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colorType,
                    const std::string& idat);

/// A PNG whose header declares `width` x `height` 8-bit grey pixels and whose data holds only a few rows.
std::string pngDeclaringSize(std::uint32_t width, std::uint32_t height);

/// The formats the decoder reads, each of which can declare a picture's size in its header.
enum class PictureFormat { Png, Gif, Tiff, Jpeg, WebP, Bmp, Pnm, Jp2 };

/// Every PictureFormat, with its name.
inline constexpr std::array<std::pair<PictureFormat, const char*>, 8> kPictureFormats = {{
    {PictureFormat::Png, "PNG"},
    {PictureFormat::Gif, "GIF"},
    {PictureFormat::Tiff, "TIFF"},
    {PictureFormat::Jpeg, "JPEG"},
    {PictureFormat::WebP, "WebP"},
    {PictureFormat::Bmp, "BMP"},
    {PictureFormat::Pnm, "PNM"},
    {PictureFormat::Jp2, "JP2"},
}};

/// A picture in `format` whose headers declare `width` x `height` pixels and whose data holds at most a
/// few hundred bytes: a header that lies. JPEG, WebP and JPEG 2000 are the tiny pictures of
/// tests/hostile/pictures/ (read from the working directory) with their sizes rewritten; WebP declares at
/// most 16384 a side. Throws std::invalid_argument for a size the format cannot declare.
std::string pictureDeclaringSize(PictureFormat format, std::uint32_t width, std::uint32_t height);

/// A real decompression bomb: a valid 1-bit grey PNG of `side` x `side` pixels, every row complete and
/// white, compressed as far as deflate goes (about 1:1000 of the raw rows).
std::string pngBomb(std::uint32_t side);

/// `picture` changed by a few random edits chosen by `seed`: flipped bits, bytes set to edge values, a slice
/// cut out, repeated or inserted, or the end cut off.
std::string mutatedPicture(const std::string& picture, std::uint32_t seed);

}  // namespace trr::testing
