/*
 * Builds pictures that strain a decoder: small files that declare a chosen size, a PNG that
 * unpacks to far more than its own length, and copies of a picture with a few random edits. For a
 * declared size, the sides are first checked against what the format can hold. The file is then
 * either written from scratch (PNG, GIF, TIFF, BMP, PNM) or made by overwriting the size fields of
 * a tiny file read from disk (JPEG, WebP, JPEG 2000). Lengths and offsets written early must match
 * the bytes appended later. The results are byte strings that may hold zeros, so their length has
 * to travel with them.
 */
#include "tests/hostile/hostile_pictures.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <vector>

#include "tests/support/request_text.h"

namespace trr::testing {
namespace {

void appendBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> static_cast<unsigned>(shift)) & 0xFFU);
    }
}

std::string pngChunk(const std::string& type, const std::string& data) {
    std::string chunk;
    // The length counts the data alone, while the checksum covers the type as well.
    appendBigEndian32(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    chunk += body;
    appendBigEndian32(chunk, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                              static_cast<uInt>(body.size()))));
    return chunk;
}

/// Raw deflate of `input` ending in a full flush: byte-aligned, and no match reaches back before it, so the
/// same piece may be repeated to make a longer valid stream.
std::string rawDeflateFullFlush(const std::string& input) {
    z_stream stream{};
    // Negative window bits ask zlib for bare deflate data without header or checksum; pngBomb()
    // adds both itself.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound() reckons with finishing the stream, not with flushing it, so the extra bytes
    // leave room for the flush marker.
    std::string output(deflateBound(&stream, input.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    // One call has to take all the input, which the check on avail_in confirms. The stream is not
    // finished, so the output has no final block and more can follow it.
    const int result = deflate(&stream, Z_FULL_FLUSH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_OK || stream.avail_in != 0) {
        throw std::runtime_error("deflate failed");
    }
    return output;
}

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8U * static_cast<unsigned>(i))) & 0xFFU);
    }
}

// Overwrites in place, so the file keeps its length and its other offsets stay right; at() throws
// if the field would run past the end. With a width of 2, the value 300 becomes 01 2C.
void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.at(at + static_cast<std::size_t>(i)) =
            static_cast<char>((value >> (8U * static_cast<unsigned>(width - 1 - i))) & 0xFFU);
    }
}

std::string tinyPicture(const char* name) { return readFile(std::string("tests/hostile/pictures/") + name); }

// Gives the first match, so the marker's bytes must not occur earlier in the tiny file.
std::size_t findOrThrow(const std::string& bytes, const std::string& what) {
    const std::size_t at = bytes.find(what);
    if (at == std::string::npos) {
        throw std::runtime_error("marker not found in a tiny picture");
    }
    return at;
}

// A side above the limit would lose its upper bits when written: 65537 in a two-byte field would
// become 1. Refusing zero also keeps the WebP header, which stores a side less one, from wrapping
// around.
void requireSides(std::uint32_t width, std::uint32_t height, std::uint32_t largest) {
    if (width == 0 || height == 0 || width > largest || height > largest) {
        throw std::invalid_argument("the format cannot declare this size");
    }
}

/// A GIF of a `width` x `height` screen and one frame as large, holding one LZW code and the end code.
std::string gifDeclaringSize(std::uint32_t width, std::uint32_t height) {
    std::string gif = "GIF89a";
    appendLittleEndian(gif, width, 2);
    appendLittleEndian(gif, height, 2);
    // The lengths are given because the literals contain zero bytes, at which a string built from
    // a plain literal would end.
    gif += std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);  // two colours
    gif += '\x2C';
    appendLittleEndian(gif, 0, 4);
    appendLittleEndian(gif, width, 2);
    appendLittleEndian(gif, height, 2);
    return gif + std::string("\x00\x02\x02\x44\x01\x00\x3B", 7);
}

/// A little-endian TIFF of 8-bit grey, uncompressed, in one strip that holds 64 bytes.
std::string tiffDeclaringSize(std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kEntries = 9;
    // The strip starts after the 8-byte header, the 2-byte entry count, nine entries of 12 bytes
    // and the 4-byte offset of a next directory: 8 + 2 + 108 + 4 = 122.
    constexpr std::uint32_t kDataAt = 8 + 2 + kEntries * 12 + 4;
    std::string tiff("II\x2A\x00", 4);
    appendLittleEndian(tiff, 8, 4);
    appendLittleEndian(tiff, kEntries, 2);
    // Each entry holds a single value in the entry itself. A 16-bit value (type 3) written as four
    // little-endian bytes lands in the first two, where TIFF wants it.
    const auto entry = [&tiff](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
        appendLittleEndian(tiff, tag, 2);
        appendLittleEndian(tiff, type, 2);
        appendLittleEndian(tiff, 1, 4);
        appendLittleEndian(tiff, value, 4);
    };
    // TIFF wants the entries in rising tag order, and their number must match kEntries, or the
    // strip's offset is wrong.
    entry(256, 4, width);    // ImageWidth
    entry(257, 4, height);   // ImageLength
    entry(258, 3, 8);        // BitsPerSample
    entry(259, 3, 1);        // Compression: none
    entry(262, 3, 1);        // PhotometricInterpretation: black is zero
    entry(273, 4, kDataAt);  // StripOffsets
    entry(277, 3, 1);        // SamplesPerPixel
    entry(278, 4, height);   // RowsPerStrip
    entry(279, 4, 64);       // StripByteCounts
    appendLittleEndian(tiff, 0, 4);
    return tiff + std::string(64, '\x80');
}

/// A 24-bit BMP with a BITMAPINFOHEADER and 64 bytes of pixel data.
std::string bmpDeclaringSize(std::uint32_t width, std::uint32_t height) {
    std::string bmp = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header, so the pixels start there and
    // the file is 118 bytes long whatever size it declares.
    appendLittleEndian(bmp, 54 + 64, 4);
    appendLittleEndian(bmp, 0, 4);
    appendLittleEndian(bmp, 54, 4);
    appendLittleEndian(bmp, 40, 4);
    appendLittleEndian(bmp, width, 4);
    appendLittleEndian(bmp, height, 4);
    appendLittleEndian(bmp, 1, 2);
    appendLittleEndian(bmp, 24, 2);
    bmp += std::string(24, '\0');  // no compression, sizes and palette left to the reader
    return bmp + std::string(64, '\x80');
}

/// The tiny progressive JPEG (whose decoder holds every coefficient) with the size in its frame header
/// rewritten.
std::string jpegDeclaringSize(std::uint32_t width, std::uint32_t height) {
    std::string jpeg = tinyPicture("progressive.jpg");
    const std::size_t frame = findOrThrow(jpeg, "\xFF\xC2");
    // The marker is followed by a two-byte length and one byte of precision, which puts the height
    // 5 bytes on and the width, second in JPEG, 7 bytes on.
    putBigEndian(jpeg, frame + 5, height, 2);
    putBigEndian(jpeg, frame + 7, width, 2);
    return jpeg;
}

/// The tiny lossless WebP with the size in its VP8L header rewritten (14 bits a side, less one).
std::string webpDeclaringSize(std::uint32_t width, std::uint32_t height) {
    std::string webp = tinyPicture("lossless.webp");
    // The four letters are followed by a four-byte chunk size and a signature byte: 4 + 4 + 1 = 9.
    const std::size_t bits = findOrThrow(webp, "VP8L") + 9;
    std::uint32_t header = 0;
    for (int i = 3; i >= 0; --i) {
        header = (header << 8U) | static_cast<std::uint8_t>(webp.at(bits + static_cast<std::size_t>(i)));
    }
    // Keeps the top four bits, the alpha flag and the version. The width goes into the low 14 bits
    // and the height into the next 14; a side of 16384 is stored as 16383, the most that 14 bits
    // hold.
    header = (header & 0xF0000000U) | (width - 1) | ((height - 1) << 14U);
    for (int i = 0; i < 4; ++i) {
        webp.at(bits + static_cast<std::size_t>(i)) =
            static_cast<char>((header >> (8U * static_cast<unsigned>(i))) & 0xFFU);
    }
    return webp;
}

/// The tiny JPEG 2000 file with the size in its image header box and in its codestream rewritten, in one
/// tile as before.
std::string jp2DeclaringSize(std::uint32_t width, std::uint32_t height) {
    std::string jp2 = tinyPicture("tiny.jp2");
    // The header box has the height before the width, the codestream the width before the height.
    const std::size_t box = findOrThrow(jp2, "ihdr") + 4;
    putBigEndian(jp2, box, height, 4);
    putBigEndian(jp2, box + 4, width, 4);
    // The two markers take 4 bytes, and a two-byte length and a two-byte capability field come
    // before the width.
    const std::size_t size = findOrThrow(jp2, std::string("\xFF\x4F\xFF\x51", 4)) + 8;  // at Xsiz
    putBigEndian(jp2, size, width, 4);
    putBigEndian(jp2, size + 4, height, 4);
    // With the tile size left as it was, a large declared picture would be split into a great many
    // tiny tiles.
    putBigEndian(jp2, size + 16, width, 4);  // one tile
    putBigEndian(jp2, size + 20, height, 4);
    return jp2;
}

std::string zlibCompress(const std::string& input) {
    uLongf size = compressBound(input.size());
    std::string output(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(output.data()), &size, reinterpret_cast<const Bytef*>(input.data()),
                  input.size(), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    output.resize(size);
    return output;
}

}  // namespace

// The data goes in as given, so for a picture that decodes the caller has to pass a whole zlib
// stream whose rows fit the size, depth and colour type.
std::string pngFile(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colorType,
                    const std::string& idat) {
    std::string header;
    appendBigEndian32(header, width);
    appendBigEndian32(header, height);
    header += static_cast<char>(bitDepth);
    header += static_cast<char>(colorType);
    header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat) +
           pngChunk("IEND", "");
}

std::string pngDeclaringSize(std::uint32_t width, std::uint32_t height) {
    // Four rows of one filter byte and one grey byte a pixel: 4004 bytes at a width of 1000. The
    // memory used here grows with the width but not with the height.
    const std::string fewRows(4 * (1 + static_cast<std::size_t>(width)), '\0');
    return pngFile(width, height, 8, 0, zlibCompress(fewRows));
}

std::string pictureDeclaringSize(PictureFormat format, std::uint32_t width, std::uint32_t height) {
    switch (format) {
        case PictureFormat::Png:
            requireSides(width, height, 0x7FFFFFFFU);
            return pngDeclaringSize(width, height);
        case PictureFormat::Gif:
            requireSides(width, height, 0xFFFFU);
            return gifDeclaringSize(width, height);
        case PictureFormat::Tiff:
            requireSides(width, height, 0xFFFFFFFFU);
            return tiffDeclaringSize(width, height);
        case PictureFormat::Jpeg:
            requireSides(width, height, 0xFFFFU);
            return jpegDeclaringSize(width, height);
        case PictureFormat::WebP:
            requireSides(width, height, 1U << 14U);
            return webpDeclaringSize(width, height);
        case PictureFormat::Bmp:
            // The height in a BMP is signed, and a negative one means rows stored from the top
            // down, so the upper half of the 32-bit range is refused.
            requireSides(width, height, 0x7FFFFFFFU);
            return bmpDeclaringSize(width, height);
        case PictureFormat::Pnm:
            requireSides(width, height, 0x7FFFFFFFU);
            return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + std::string(64, '\x80');
        case PictureFormat::Jp2:
            requireSides(width, height, 0xFFFFFFFFU);
            return jp2DeclaringSize(width, height);
    }
    // Reached when the value matches none of the cases, since each of them returns or throws.
    throw std::invalid_argument("unknown picture format");
}

std::string pngBomb(std::uint32_t side) {
    // One piece of whole rows (filter byte 0, then white bits), compressed once and repeated.
    const std::size_t rowBytes = 1 + (static_cast<std::size_t>(side) + 7) / 8;
    const std::uint32_t rowsPerPiece = 1024;
    std::string row(rowBytes, '\xFF');
    row[0] = '\0';
    std::string rows;
    rows.reserve(rowBytes * rowsPerPiece);
    for (std::uint32_t i = 0; i < rowsPerPiece; ++i) {
        rows += row;
    }
    const std::string piece = rawDeflateFullFlush(rows);
    // The checksum of the piece is computed once and combined for each copy, so the unpacked
    // picture is never held in memory as a whole.
    const uLong pieceAdler = adler32(1, reinterpret_cast<const Bytef*>(rows.data()), static_cast<uInt>(rows.size()));

    std::string stream("\x78\xDA", 2);  // zlib header: deflate, 32 KiB window, best compression
    uLong adler = 1;
    std::uint32_t rowsWritten = 0;
    // At a side of 10000, nine pieces cover 9216 rows and the loop after this one collects the
    // other 784.
    for (; rowsWritten + rowsPerPiece <= side; rowsWritten += rowsPerPiece) {
        stream += piece;
        adler = adler32_combine(adler, pieceAdler, static_cast<z_off_t>(rows.size()));
    }
    std::string rest;
    for (; rowsWritten < side; ++rowsWritten) {
        rest += row;
    }
    // When the side is a multiple of 1024 the rest is empty; flushing it adds only an empty block,
    // and its checksum leaves the total unchanged.
    stream += rawDeflateFullFlush(rest);
    adler =
        adler32_combine(adler, adler32(1, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(rest.size())),
                        static_cast<z_off_t>(rest.size()));
    stream += std::string("\x03\x00", 2);  // the final block: fixed codes, end of block at once
    appendBigEndian32(stream, static_cast<std::uint32_t>(adler));
    return pngFile(side, side, 1, 0, stream);
}

std::string mutatedPicture(const std::string& picture, std::uint32_t seed) {
    std::mt19937 random(seed);
    // Takes a remainder instead of using a standard distribution, whose results may differ between
    // libraries. The generator's own sequence is fixed by the C++ standard, so a seed can be used
    // to repeat a picture.
    const auto below = [&random](std::size_t bound) {
        return bound == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % bound);
    };
    static constexpr std::array<char, 6> kEdgeBytes = {'\x00', '\x01', '\x7F', '\x80', '\xFE', '\xFF'};
    std::string bytes = picture;
    const std::size_t edits = 1 + below(4);
    for (std::size_t edit = 0; edit < edits && !bytes.empty(); ++edit) {
        const std::size_t at = below(bytes.size());
        // From 1 to 16 and never past the end: with 5 bytes left it is 1 to 5. It is drawn even
        // for edits that do not use it, and adding or reordering draws changes the picture a seed
        // gives.
        const std::size_t length = 1 + below(std::min<std::size_t>(16, bytes.size() - at));
        switch (below(7)) {
            case 0:
                bytes[at] = static_cast<char>(bytes[at] ^ (1U << below(8)));
                break;
            case 1:
                bytes[at] = kEdgeBytes[below(kEdgeBytes.size())];
                break;
            case 2:
                bytes.erase(at, length);
                break;
            case 3:
                bytes.insert(at, bytes.substr(at, length));
                break;
            case 4:
                bytes.insert(at, std::string(length, static_cast<char>(random())));
                break;
            case 5:
                // Cuts the picture off at this position. At position 0 nothing is left, and the
                // loop ends early because there is no byte to edit.
                bytes.resize(at);
                break;
            default:
                bytes[at] = static_cast<char>(random());
                break;
        }
    }
    return bytes;
}

}  // namespace trr::testing
