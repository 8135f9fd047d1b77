#include "tests/hostile/hostile_pictures.h"

#include <zlib.h>

#include <array>
#include <random>
#include <stdexcept>
#include <vector>

namespace trr::testing {
namespace {

void appendBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> static_cast<unsigned>(shift)) & 0xFFU);
    }
}

std::string pngChunk(const std::string& type, const std::string& data) {
    std::string chunk;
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
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string output(deflateBound(&stream, input.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FULL_FLUSH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_OK || stream.avail_in != 0) {
        throw std::runtime_error("deflate failed");
    }
    return output;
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
    const std::string fewRows(4 * (1 + static_cast<std::size_t>(width)), '\0');
    return pngFile(width, height, 8, 0, zlibCompress(fewRows));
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
    const uLong pieceAdler = adler32(1, reinterpret_cast<const Bytef*>(rows.data()), static_cast<uInt>(rows.size()));

    std::string stream("\x78\xDA", 2);  // zlib header: deflate, 32 KiB window, best compression
    uLong adler = 1;
    std::uint32_t rowsWritten = 0;
    for (; rowsWritten + rowsPerPiece <= side; rowsWritten += rowsPerPiece) {
        stream += piece;
        adler = adler32_combine(adler, pieceAdler, static_cast<z_off_t>(rows.size()));
    }
    std::string rest;
    for (; rowsWritten < side; ++rowsWritten) {
        rest += row;
    }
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
    const auto below = [&random](std::size_t bound) {
        return bound == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % bound);
    };
    static constexpr std::array<char, 6> kEdgeBytes = {'\x00', '\x01', '\x7F', '\x80', '\xFE', '\xFF'};
    std::string bytes = picture;
    const std::size_t edits = 1 + below(4);
    for (std::size_t edit = 0; edit < edits && !bytes.empty(); ++edit) {
        const std::size_t at = below(bytes.size());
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
