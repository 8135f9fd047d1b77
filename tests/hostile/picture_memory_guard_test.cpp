// The memory guard in front of the picture decoder: what it estimates from headers, what it refuses, and
// that pictures which fit still decode.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/decoded_image.h"
#include "platform/image_decoder_detail.h"
#include "tests/hostile/hostile_pictures.h"
#include "tests/support/worker_process.h"

namespace trr::platform {
namespace {

std::span<const std::uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// The bytes of Leptonica's image of `picture`, which the estimate bounds.
std::uint64_t imageBytes(const std::string& picture) {
    const detail::PixPointer pix = detail::decodePixWithin(asBytes(picture), UINT64_MAX);
    return pix ? static_cast<std::uint64_t>(pixGetWpl(pix.get())) * 4U * static_cast<std::uint64_t>(pixGetHeight(pix.get()))
               : 0;
}

/// A GIF of a 1 x 1 screen with `frames` frames that each declare `side` x `side` pixels and hold one byte.
std::string gifWithLargeFrames(std::uint16_t side, int frames) {
    const auto le16 = [](std::uint16_t value) {
        return std::string{static_cast<char>(value & 0xFFU), static_cast<char>(value >> 8U)};
    };
    std::string gif = "GIF89a" + le16(1) + le16(1) + std::string("\x00\x00\x00", 3);
    for (int frame = 0; frame < frames; ++frame) {
        gif += "\x2C" + le16(0) + le16(0) + le16(side) + le16(side) + std::string("\x00\x02\x01\x44\x00", 5);
    }
    return gif + "\x3B";
}

TEST(PictureMemoryGuard, EveryTinyPictureDecodesWithinItsEstimate) {
    for (const char* name : testing::kTinyPictures) {
        const std::string picture = testing::readFile(std::string("tests/hostile/pictures/") + name);
        const auto image = decodeImage(asBytes(picture));
        ASSERT_TRUE(image) << name;
        // As stored, whatever an orientation tag asks for.
        EXPECT_EQ(image->width(), 12) << name;
        EXPECT_EQ(image->height(), 8) << name;
        const auto estimate = detail::decodingMemoryBytes(asBytes(picture));
        ASSERT_TRUE(estimate) << name;
        EXPECT_GE(*estimate, imageBytes(picture)) << name;
        // The budget is a bound, not a fudge: exactly the estimate decodes, one byte less does not.
        EXPECT_TRUE(detail::decodeImageWithin(asBytes(picture), *estimate)) << name;
        EXPECT_FALSE(detail::decodeImageWithin(asBytes(picture), *estimate - 1)) << name;
    }
}

TEST(PictureMemoryGuard, InputsTheFuzzerFoundAreRefusedByTheSideCap) {
    // Each once decoded into more than its estimate (a strip of 64126 x 3 turned by its orientation tag);
    // now they are longer than the cap allows a side to be, and are refused unread.
    for (const char* name : {"regression_tiff_orientation_tall_strip", "regression_tiff_orientation_byte_type"}) {
        const std::string input = testing::readFile(std::string("fuzz/corpus/picture_decoder_fuzzer/") + name);
        EXPECT_FALSE(detail::decodingMemoryBytes(asBytes(input))) << name;
        EXPECT_FALSE(decodeImage(asBytes(input))) << name;
    }
}

TEST(PictureMemoryGuard, TheCapHoldsInEveryFormat) {
    struct Size {
        std::uint32_t width;
        std::uint32_t height;
        bool withinCap;
    };
    constexpr std::uint32_t kSide = detail::kMaxPictureSide;
    const std::uint32_t square = 7071;  // 49,999,041 pixels; one more a side is over the cap
    static_assert(7071ULL * 7071ULL <= detail::kMaxPicturePixels && 7072ULL * 7072ULL > detail::kMaxPicturePixels);
    const std::vector<Size> sizes = {{kSide, 8, true},      {8, kSide, true},       {kSide + 1, 8, false},
                                     {8, kSide + 1, false}, {square, square, true}, {square + 1, square, false},
                                     {46000, 46000, false}};
    for (const auto& [format, name] : testing::kPictureFormats) {
        for (const Size& size : sizes) {
            const bool declarable =
                format != testing::PictureFormat::WebP || (size.width <= kSide && size.height <= kSide);
            if (!declarable) {
                continue;
            }
            const std::string picture = testing::pictureDeclaringSize(format, size.width, size.height);
            const auto estimate = detail::decodingMemoryBytes(asBytes(picture));
            EXPECT_EQ(estimate.has_value(), size.withinCap) << name << " " << size.width << " x " << size.height;
            if (estimate) {
                EXPECT_GE(*estimate, std::uint64_t{size.width} * size.height) << name;
            }
        }
    }
}

TEST(PictureMemoryGuard, JpegTwoThousandCodestreamIsCheckedBesideItsFileHeader) {
    const std::string small = testing::pictureDeclaringSize(testing::PictureFormat::Jp2, 12, 8);
    ASSERT_TRUE(detail::decodingMemoryBytes(asBytes(small)));
    const std::size_t marker = small.find(std::string("\xFF\x4F\xFF\x51", 4));
    ASSERT_NE(marker, std::string::npos);
    const std::size_t gridWidthAt = marker + 8;
    const auto withField = [](std::string bytes, std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>((value >> (8U * (3U - i))) & 0xFFU);
        }
        return bytes;
    };
    // The decoder allocates by the codestream's size, whatever the file's image header box says.
    EXPECT_FALSE(
        detail::decodingMemoryBytes(asBytes(withField(withField(small, gridWidthAt, 40000), gridWidthAt + 4, 40000))));
    // 2000 x 2000 pixels in tiles of 1 x 1: coding state for each of 4 million tiles before any is read.
    const std::string square = testing::pictureDeclaringSize(testing::PictureFormat::Jp2, 2000, 2000);
    ASSERT_TRUE(detail::decodingMemoryBytes(asBytes(square)));
    EXPECT_FALSE(
        detail::decodingMemoryBytes(asBytes(withField(withField(square, gridWidthAt + 16, 1), gridWidthAt + 20, 1))));
    // A component sampled more coarsely than the grid (the fuzzer found a second one at 1 in 252 across):
    // the decoder's reader takes it at the first component's size and reads past its samples.
    const std::size_t samplingAt = gridWidthAt + 32 + 2;
    for (const std::size_t field : {std::size_t{1}, std::size_t{2}}) {
        std::string coarse = small;
        coarse[samplingAt + field] = 2;
        EXPECT_FALSE(detail::decodingMemoryBytes(asBytes(coarse))) << "sampling field " << field;
    }
    const std::string found =
        testing::readFile("fuzz/corpus/picture_decoder_fuzzer/regression_jp2_subsampled_component");
    EXPECT_FALSE(decodeImage(asBytes(found)));
    // A file that ends inside the size marker, or right after the markers that start it, is refused, and
    // nothing past its end is read (the sanitized build checks that).
    for (const std::size_t end : {marker + 4, marker + 5, marker + 6, gridWidthAt + 20}) {
        EXPECT_FALSE(detail::decodingMemoryBytes(asBytes(small.substr(0, end)))) << end << " bytes";
    }
}

TEST(PictureMemoryGuard, LargePictureThatFitsStillDecodes) {
    // 6000 x 4000 RGB, 96 MB once decoded: far more than any screen region, well within any machine.
    constexpr std::uint32_t kWidth = 6000;
    constexpr std::uint32_t kHeight = 4000;
    std::string rows;
    rows.reserve((1 + kWidth * 3) * static_cast<std::size_t>(kHeight));
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        rows += '\0';
        rows.append(std::size_t{kWidth} * 3, static_cast<char>(y & 0xFFU));
    }
    uLongf size = compressBound(rows.size());
    std::string idat(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                        rows.size(), 1),
              Z_OK);
    idat.resize(size);
    const auto image = decodeImage(asBytes(testing::pngFile(kWidth, kHeight, 8, 2, idat)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), static_cast<int>(kWidth));
    EXPECT_EQ(image->height(), static_cast<int>(kHeight));
}

TEST(PictureMemoryGuard, HeadersThatDeclareTooMuchAreRefusedUnread) {
    // Beyond what the decoder can hold at all, whatever the machine.
    EXPECT_FALSE(detail::decodingMemoryBytes(asBytes(testing::pngDeclaringSize(100000, 100000))));
    EXPECT_FALSE(decodeImage(asBytes(testing::pngDeclaringSize(100000, 100000))));
    EXPECT_FALSE(detail::decodingMemoryBytes(asBytes(gifWithLargeFrames(65535, 1))));

    // Under the cap, but more than the budget: refused before a pixel is decoded.
    const std::string large = testing::pngDeclaringSize(7000, 7000);
    const auto largeEstimate = detail::decodingMemoryBytes(asBytes(large));
    ASSERT_TRUE(largeEstimate);
    EXPECT_GE(*largeEstimate, 7000ULL * 7000ULL);
    EXPECT_FALSE(detail::decodeImageWithin(asBytes(large), 1ULL << 24U));
}

TEST(PictureMemoryGuard, EveryGifFrameCounts) {
    // Its decoder expands every frame before it hands over the first, so three large frames cost three
    // times, and all frames together stay under the cap.
    const auto one = detail::decodingMemoryBytes(asBytes(gifWithLargeFrames(4000, 1)));
    const auto three = detail::decodingMemoryBytes(asBytes(gifWithLargeFrames(4000, 3)));
    ASSERT_TRUE(one);
    ASSERT_TRUE(three);
    EXPECT_GE(*one, 4000ULL * 4000ULL);
    EXPECT_GE(*three, *one + 2 * 4000ULL * 4000ULL);
    EXPECT_FALSE(detail::decodeImageWithin(asBytes(gifWithLargeFrames(4000, 3)), 64ULL << 20U));
    EXPECT_FALSE(detail::decodingMemoryBytes(asBytes(gifWithLargeFrames(4000, 4))));  // 64 megapixels
}

TEST(PictureMemoryGuard, ShortAndHeaderlessBytesAreRefused) {
    const std::string png = testing::readFile("tests/hostile/pictures/grey.png");
    for (const std::string& bytes :
         {std::string("\x89"), png.substr(0, 8), png.substr(0, 15), std::string("GIF89a"), std::string("P5"),
          std::string("BM"), std::string(11, '\0'), std::string("RIFF\x10\x00\x00\x00WEBP", 12)}) {
        EXPECT_FALSE(detail::decodingMemoryBytes(asBytes(bytes))) << bytes.size() << " bytes";
        EXPECT_FALSE(decodeImage(asBytes(bytes))) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace trr::platform
