#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/decoded_image.h"
#include "platform/image_decoder_detail.h"
#include "platform/memory_budget.h"
#include "platform/stderr_silencer.h"

namespace trr::platform {
namespace {

using detail::kMaxPicturePixels;
using detail::kMaxPictureSide;

/// True when a picture of this size is within the cap (image_decoder_detail.h says why it stands there).
bool withinPictureCap(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

/// The bytes of a Leptonica image of this size and depth, rows padded to 32 bits.
std::uint64_t imageBytes(std::uint64_t width, std::uint64_t height, std::uint64_t depth) {
    return (width * depth + 31) / 32 * 4 * height;
}

/// The format test reads the first dozen bytes whatever the picture's length, so a picture shorter than this
/// is handed to the decoder as a zero-padded copy.
constexpr std::size_t kPaddedPictureBytes = 16;

class PaddedPicture {
public:
    explicit PaddedPicture(std::span<const std::uint8_t> bytes) : size_(bytes.size()), data_(bytes.data()) {
        if (bytes.size() < copy_.size()) {
            std::copy(bytes.begin(), bytes.end(), copy_.begin());
            data_ = copy_.data();
        }
    }
    [[nodiscard]] const std::uint8_t* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    std::array<std::uint8_t, kPaddedPictureBytes> copy_{};
    std::size_t size_;
    const std::uint8_t* data_;
};

std::uint16_t littleEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}

/// Walks a GIF's blocks. Its decoder expands every frame, not only the first, into one byte per pixel
/// before the first is taken, so all frames count. Stops where the data ends, as the decoder does.
std::optional<std::uint64_t> gifDecodingMemoryBytes(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kScreenDescriptorEnd = 13;
    if (bytes.size() < kScreenDescriptorEnd) {
        return std::nullopt;
    }
    const auto colorTableBytes = [](std::uint8_t flags) -> std::size_t {
        return (flags & 0x80U) != 0 ? 3U * (2U << (flags & 0x07U)) : 0U;
    };
    std::uint64_t width = littleEndian16(bytes, 6);
    std::uint64_t height = littleEndian16(bytes, 8);
    std::size_t pos = kScreenDescriptorEnd + colorTableBytes(bytes[10]);
    std::uint64_t frameBytes = 0;
    bool firstFrame = true;
    const auto skipSubBlocks = [&bytes, &pos] {
        while (pos < bytes.size() && bytes[pos] != 0) {
            pos += 1U + bytes[pos];
        }
        ++pos;
    };
    while (pos < bytes.size()) {
        const std::uint8_t introducer = bytes[pos];
        if (introducer == 0x2C && pos + 10 <= bytes.size()) {  // image descriptor
            const std::uint64_t frameWidth = littleEndian16(bytes, pos + 5);
            const std::uint64_t frameHeight = littleEndian16(bytes, pos + 7);
            frameBytes += frameWidth * frameHeight;
            if (firstFrame) {
                width = std::max(width, frameWidth);
                height = std::max(height, frameHeight);
                firstFrame = false;
            }
            pos += 10 + colorTableBytes(bytes[pos + 9]) + 1;  // descriptor, colour table, LZW code size
            skipSubBlocks();
        } else if (introducer == 0x21 && pos + 2 <= bytes.size()) {  // extension
            pos += 2;
            skipSubBlocks();
        } else {
            break;  // the trailer, or data the decoder stops at
        }
    }
    // The decoder expands every frame, so the frames together stay under the cap as one picture does.
    if (!withinPictureCap(width, height) || frameBytes > kMaxPicturePixels) {
        return std::nullopt;
    }
    return imageBytes(width, height, 8) + frameBytes;
}

/// Reads and writes the integers of a TIFF file in its byte order, refusing every access past its end.
class TiffBytes {
public:
    explicit TiffBytes(std::vector<std::uint8_t>& bytes)
        : bytes_(bytes), bigEndian_(bytes.size() >= 2 && bytes[0] == 'M') {}

    [[nodiscard]] std::optional<std::uint64_t> read(std::uint64_t at, unsigned width) const {
        if (at > bytes_.size() || width > bytes_.size() - at) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const std::uint64_t byte = bytes_[at + (bigEndian_ ? i : width - 1 - i)];
            value = (value << 8U) | byte;
        }
        return value;
    }

    void write(std::uint64_t at, unsigned width, std::uint64_t value) {
        for (unsigned i = 0; i < width; ++i) {
            const unsigned shift = 8 * (bigEndian_ ? width - 1 - i : i);
            bytes_[at + i] = static_cast<std::uint8_t>((value >> shift) & 0xFFU);
        }
    }

private:
    std::vector<std::uint8_t>& bytes_;
    bool bigEndian_;
};

/// The size of one value of a TIFF integer field type, or 0 for a type that is no integer.
unsigned tiffIntegerBytes(std::uint64_t type) {
    switch (type) {
        case 1:   // BYTE
        case 6:   // SBYTE
            return 1;
        case 3:   // SHORT
        case 8:   // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
            return 4;
        case 16:  // LONG8
        case 17:  // SLONG8
            return 8;
        default:
            return 0;
    }
}

/// Sets every orientation entry (tag 274) of the first directory of a classic or big TIFF to 1, "as stored",
/// whatever integer type it is written in (libtiff takes them all) and wherever its value stands.
/// Leptonica turns a TIFF image upright by that tag, and the decoded image must be the stored one. Leaves
/// the bytes as they are where the directory cannot be read; the decoder then fails on them by itself.
void setStoredOrientation(std::vector<std::uint8_t>& bytes) {
    constexpr std::uint64_t kOrientationTag = 274;
    TiffBytes tiff(bytes);
    const auto magic = tiff.read(2, 2);
    if (!magic || (*magic != 42 && *magic != 43)) {
        return;
    }
    const bool big = *magic == 43;
    const unsigned offsetWidth = big ? 8 : 4;
    const unsigned countWidth = big ? 8 : 2;
    const std::uint64_t entryBytes = big ? 20 : 12;
    const auto directory = tiff.read(big ? 8 : 4, offsetWidth);
    const auto entries = directory ? tiff.read(*directory, countWidth) : std::nullopt;
    if (!entries) {
        return;
    }
    for (std::uint64_t index = 0; index < *entries; ++index) {
        const std::uint64_t entry = *directory + countWidth + index * entryBytes;
        const auto tag = tiff.read(entry, 2);
        const auto type = tiff.read(entry + 2, 2);
        const auto count = tiff.read(entry + 4, offsetWidth);
        const std::uint64_t value = entry + 4 + offsetWidth;
        const auto valueField = tiff.read(value, offsetWidth);
        if (!tag || !type || !count || !valueField) {
            return;  // the directory runs past the end of the bytes
        }
        const unsigned width = tiffIntegerBytes(*type);
        if (*tag != kOrientationTag || width == 0 || *count == 0) {
            continue;
        }
        // Values that fit stand in the entry itself; others where its value field points.
        const std::uint64_t total = *count * width;
        const bool inEntry = *count <= offsetWidth && total <= offsetWidth;
        const std::uint64_t at = inEntry ? value : *valueField;
        for (std::uint64_t i = 0; i < *count && tiff.read(at + i * width, width); ++i) {
            tiff.write(at + i * width, width, 1);
        }
    }
}

/// What the format's own decoder holds for the whole image on the way to Leptonica's, in bytes per pixel:
/// libpng's rows and libtiff's strips at a byte or two per sample, libjpeg's 16-bit coefficients, WebP's
/// RGBA buffer, the JPEG 2000 decoder's 32-bit samples. BMP and PNM are read straight into the image; they
/// are given a byte per sample all the same.
std::uint64_t decoderBytesPerPixel(l_int32 format, std::uint64_t bitsPerSample, std::uint64_t samples) {
    switch (format) {
        case IFF_JFIF_JPEG:
            return 2 * samples;
        case IFF_WEBP:
            return 4;
        case IFF_JP2:
            return 4 * samples;
        default:
            return (bitsPerSample > 8 ? 2 : 1) * samples;
    }
}

/// What a picture's headers declare, in the terms of Leptonica's header readers.
struct DeclaredHeader {
    l_int32 format = IFF_UNKNOWN;
    l_int32 width = 0;
    l_int32 height = 0;
    l_int32 bitsPerSample = 0;
    l_int32 samplesPerPixel = 0;
    l_int32 hasColormap = 0;
};

std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(littleEndian16(bytes, at)) |
           (static_cast<std::uint32_t>(littleEndian16(bytes, at + 2)) << 16U);
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (static_cast<std::uint32_t>(bytes[at]) << 24U) | (static_cast<std::uint32_t>(bytes[at + 1]) << 16U) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 8U) | bytes[at + 3];
}

/// A BMP's file and information headers. Leptonica's own header reader decodes the whole picture to learn
/// its size, so they are read here: the core header of 12 bytes has 16-bit sides, the later ones 32-bit
/// sides with a negative height for rows stored top down.
std::optional<DeclaredHeader> bmpHeader(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kInfoHeaderAt = 14;
    if (bytes.size() < kInfoHeaderAt + 16) {
        return std::nullopt;
    }
    DeclaredHeader header;
    header.format = IFF_BMP;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t bitCount = 0;
    if (littleEndian32(bytes, kInfoHeaderAt) == 12) {
        width = littleEndian16(bytes, 18);
        height = littleEndian16(bytes, 20);
        bitCount = littleEndian16(bytes, 24);
    } else {
        width = static_cast<std::int32_t>(littleEndian32(bytes, 18));
        height = static_cast<std::int32_t>(littleEndian32(bytes, 22));
        bitCount = littleEndian16(bytes, 28);
    }
    height = height < 0 ? -height : height;
    if (width <= 0 || !withinPictureCap(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        return std::nullopt;
    }
    header.width = static_cast<l_int32>(width);
    header.height = static_cast<l_int32>(height);
    // As Leptonica reports a BMP: colour at 8 bits a sample, else one sample of the stored bits.
    header.bitsPerSample = bitCount > 8 ? 8 : std::max<l_int32>(bitCount, 1);
    header.samplesPerPixel = bitCount > 8 ? 3 : 1;
    return header;
}

/// The most tiles a JPEG 2000 codestream may have: its decoder allocates a few kilobytes of coding state
/// for each tile before it reads any, so a header of 1 x 1 tiles would cost hundreds of megabytes. A picture
/// at the cap in tiles of 128 x 128 pixels has about 3,000.
constexpr std::uint64_t kMaxJp2Tiles = 4096;

/// The most components a picture may have: grey, grey with alpha, colour, colour with alpha.
constexpr std::uint64_t kMaxSamplesPerPixel = 4;

/// Checks the codestream's own size marker (SIZ, right after the start of the codestream), which is what the
/// decoder allocates by, against the cap; the JP2 file's image header box, which Leptonica's header reader
/// takes, need not agree with it. A codestream with a component sampled more coarsely than the grid is
/// refused: Leptonica's reader takes every component's samples at the first one's size, and reads past the
/// end of a smaller one. Returns the codestream's component count.
std::optional<std::uint64_t> jp2CodestreamComponents(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 4> kStartAndSize = {0xFF, 0x4F, 0xFF, 0x51};
    const auto found = std::search(bytes.begin(), bytes.end(), kStartAndSize.begin(), kStartAndSize.end());
    const auto at = static_cast<std::size_t>(found - bytes.begin()) + 6;  // past both markers and Lsiz, at Rsiz
    constexpr std::size_t kSizeFieldsBytes = 2 + 8 * 4 + 2;               // Rsiz, eight 32-bit fields, Csiz
    if (found == bytes.end() || at > bytes.size() || bytes.size() - at < kSizeFieldsBytes) {
        return std::nullopt;
    }
    const auto field = [&bytes, at](std::size_t index) -> std::uint64_t {
        return bigEndian32(bytes, at + 2 + 4 * index);
    };
    const std::uint64_t gridWidth = field(0);
    const std::uint64_t gridHeight = field(1);
    const std::uint64_t imageX = field(2);
    const std::uint64_t imageY = field(3);
    const std::uint64_t tileWidth = field(4);
    const std::uint64_t tileHeight = field(5);
    const std::uint64_t tileX = field(6);
    const std::uint64_t tileY = field(7);
    const std::uint64_t components = (static_cast<std::uint64_t>(bytes[at + 34]) << 8U) | bytes[at + 35];
    if (imageX >= gridWidth || imageY >= gridHeight || tileX > imageX || tileY > imageY || tileWidth == 0 ||
        tileHeight == 0 || components == 0 || components > kMaxSamplesPerPixel ||
        !withinPictureCap(gridWidth - imageX, gridHeight - imageY)) {
        return std::nullopt;
    }
    // Each component's precision, horizontal and vertical sampling, a byte each.
    const std::size_t samplingAt = at + kSizeFieldsBytes;
    if (bytes.size() - samplingAt < 3 * components) {
        return std::nullopt;
    }
    for (std::size_t component = 0; component < components; ++component) {
        if (bytes[samplingAt + 3 * component + 1] != 1 || bytes[samplingAt + 3 * component + 2] != 1) {
            return std::nullopt;
        }
    }
    const std::uint64_t tiles =
        ((gridWidth - tileX + tileWidth - 1) / tileWidth) * ((gridHeight - tileY + tileHeight - 1) / tileHeight);
    if (tiles > kMaxJp2Tiles) {
        return std::nullopt;
    }
    return components;
}

std::optional<DeclaredHeader> declaredHeader(std::span<const std::uint8_t> bytes, l_int32 format) {
    if (format == IFF_BMP) {
        return bmpHeader(bytes);
    }
    // The other formats' header readers read headers alone, no pixel data.
    DeclaredHeader header;
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &header.format, &header.width, &header.height,
                         &header.bitsPerSample, &header.samplesPerPixel, &header.hasColormap) != 0 ||
        !withinPictureCap(static_cast<std::uint64_t>(std::max(header.width, 0)),
                          static_cast<std::uint64_t>(std::max(header.height, 0))) ||
        header.samplesPerPixel > static_cast<l_int32>(kMaxSamplesPerPixel)) {
        return std::nullopt;
    }
    if (format == IFF_JP2) {
        const std::optional<std::uint64_t> components = jp2CodestreamComponents(bytes);
        if (!components) {
            return std::nullopt;
        }
        header.samplesPerPixel = std::max(header.samplesPerPixel, static_cast<l_int32>(*components));
    }
    return header;
}

std::optional<std::uint64_t> headerDecodingMemoryBytes(std::span<const std::uint8_t> bytes, l_int32 format) {
    const std::optional<DeclaredHeader> header = declaredHeader(bytes, format);
    if (!header) {
        return std::nullopt;
    }
    // Leptonica's image: 32 bits per pixel for colour, grey with alpha and a palette (which it may expand
    // when the palette has transparency), else the bits of one sample.
    const std::uint64_t samples = static_cast<std::uint64_t>(std::max(header->samplesPerPixel, 1));
    const std::uint64_t bitsPerSample = static_cast<std::uint64_t>(std::max(header->bitsPerSample, 1));
    const std::uint64_t depth =
        samples > 1 || header->hasColormap != 0 ? 32 : (bitsPerSample <= 8 ? bitsPerSample : 16);
    const auto width = static_cast<std::uint64_t>(header->width);
    const auto height = static_cast<std::uint64_t>(header->height);
    return imageBytes(width, height, depth) +
           width * height * decoderBytesPerPixel(header->format, bitsPerSample, samples);
}

/// The grey of `pixel`, a pixel of a 32-bit Leptonica image: its channels weighted 0.299, 0.587 and 0.114 in
/// 65536ths, rounded.
std::uint8_t greyOfPixel(l_uint32 pixel) {
    const l_uint32 red = (pixel >> L_RED_SHIFT) & 0xffU;
    const l_uint32 green = (pixel >> L_GREEN_SHIFT) & 0xffU;
    const l_uint32 blue = (pixel >> L_BLUE_SHIFT) & 0xffU;
    return static_cast<std::uint8_t>((red * 19595U + green * 38470U + blue * 7471U + 0x8000U) >> 16U);
}

/// The grey of the `width` pixels of `line` into `target`.
void greyRowOf(const l_uint32* __restrict line, std::uint8_t* __restrict target, int width) {
    constexpr int kBlock = 16;
    int x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            target[x + i] = greyOfPixel(line[x + i]);
        }
    }
    for (; x < width; ++x) {
        target[x] = greyOfPixel(line[x]);
    }
}

}  // namespace

namespace detail {

void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }

std::optional<std::uint64_t> decodingMemoryBytes(std::span<const std::uint8_t> bytes) {
    // The header readers complain about damaged headers as loudly as the decoders do.
    setMsgSeverity(L_SEVERITY_NONE);
    const StderrSilencer silencer;
    const PaddedPicture picture(bytes);
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(picture.data(), &format) != 0) {
        return std::nullopt;
    }
    if (format == IFF_GIF) {
        return gifDecodingMemoryBytes(bytes);
    }
    return headerDecodingMemoryBytes(std::span(picture.data(), picture.size()), format);
}

PixPointer decodePixWithin(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    // Leptonica's own messages are switched off; those of the format libraries below it need the silencer.
    setMsgSeverity(L_SEVERITY_NONE);
    const StderrSilencer silencer;
    // The size that the headers declare is checked before any pixel is decoded: a picture that would not fit
    // in memory (a decompression bomb, or a header that lies) must fail this request, not end the worker.
    const std::optional<std::uint64_t> need = decodingMemoryBytes(bytes);
    if (!need || *need > budgetBytes) {
        return nullptr;
    }
    const PaddedPicture picture(bytes);
    l_int32 format = IFF_UNKNOWN;
    findFileFormatBuffer(picture.data(), &format);
    Pix* pix = nullptr;
    if (L_FORMAT_IS_TIFF(format) && bytes.size() >= kPaddedPictureBytes) {
        std::vector<std::uint8_t> stored(bytes.begin(), bytes.end());
        setStoredOrientation(stored);
        pix = pixReadMem(stored.data(), stored.size());
    } else {
        pix = pixReadMem(picture.data(), picture.size());
    }
    return PixPointer(pix);
}

std::optional<DecodedImage> greyImageOf(Pix* pix) {
    const int width = pixGetWidth(pix);
    const int height = pixGetHeight(pix);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    if (pixGetDepth(pix) == 32) {
        const l_uint32* data = pixGetData(pix);
        const int wordsPerLine = pixGetWpl(pix);
        for (int y = 0; y < height; ++y) {
            const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
            // The channels taken out here rather than by extractRGBValues, a call a pixel, and in blocks of a
            // fixed count, so that the loop vectorizes: 6% of the time of bench/media_library's 1920 x 1080
            // window went to it, under 2% now.
            greyRowOf(line, grey.data() + static_cast<std::size_t>(y) * width, width);
        }
        return DecodedImage(width, height, std::move(grey));
    }
    const PixPointer eight(pixConvertTo8(pix, 0));
    if (!eight) {
        return std::nullopt;
    }
    const l_uint32* data = pixGetData(eight.get());
    const int wordsPerLine = pixGetWpl(eight.get());
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        for (int x = 0; x < width; ++x) {
            grey[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
        }
    }
    return DecodedImage(width, height, std::move(grey));
}

std::uint64_t decodingBudgetBytes() {
    // Half of the memory goes to decoding at most; the recognizer works on copies of the image. The cap
    // bounds decoding everywhere (about 1 GB for a colour JPEG 2000 at the cap); this budget still refuses
    // what fits under the cap but not in a small machine or container's memory limit.
    return usableMemoryBytes() / 2;
}

std::optional<DecodedImage> decodeImageWithin(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes) {
    const PixPointer pix = decodePixWithin(bytes, budgetBytes);
    if (!pix) {
        return std::nullopt;
    }
    return greyImageOf(pix.get());
}

}  // namespace detail

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes) {
    return detail::decodeImageWithin(bytes, detail::decodingBudgetBytes());
}

}  // namespace trr::platform
