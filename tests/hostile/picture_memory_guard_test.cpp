// The memory guard in front of the picture decoder: what it estimates from headers, what it refuses, and
// that pictures which fit still decode.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/decoded_image.h"
#include "platform/image_decoder_detail.h"
#include "tests/hostile/hostile_pictures.h"
#include "tests/support/worker_process.h"

namespace trr::platform {
namespace {

std::span<const std::uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::uint64_t imageBytes(const DecodedImage& image) {
    return static_cast<std::uint64_t>(pixGetWpl(image.pix())) * 4U * static_cast<std::uint64_t>(image.height());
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
        EXPECT_GE(*estimate, imageBytes(*image)) << name;
        // The budget is a bound, not a fudge: exactly the estimate decodes, one byte less does not.
        EXPECT_TRUE(detail::decodeImageWithin(asBytes(picture), *estimate)) << name;
        EXPECT_FALSE(detail::decodeImageWithin(asBytes(picture), *estimate - 1)) << name;
    }
}

TEST(PictureMemoryGuard, InputsTheFuzzerFoundDecodeWithinTheirEstimate) {
    // Each once decoded into more than its estimate; they stay in the fuzzer's corpus as well.
    for (const char* name : {"regression_tiff_orientation_tall_strip", "regression_tiff_orientation_byte_type"}) {
        const std::string input = testing::readFile(std::string("fuzz/corpus/picture_decoder_fuzzer/") + name);
        const auto image = decodeImage(asBytes(input));
        ASSERT_TRUE(image) << name;
        const auto estimate = detail::decodingMemoryBytes(asBytes(input));
        ASSERT_TRUE(estimate) << name;
        EXPECT_LE(imageBytes(*image), *estimate) << name;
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

    // Within the decoder's reach, but more than the budget: refused before a pixel is decoded.
    const std::string large = testing::pngDeclaringSize(20000, 20000);
    const auto largeEstimate = detail::decodingMemoryBytes(asBytes(large));
    ASSERT_TRUE(largeEstimate);
    EXPECT_GE(*largeEstimate, 20000ULL * 20000ULL);
    EXPECT_FALSE(detail::decodeImageWithin(asBytes(large), 1ULL << 30U));
}

TEST(PictureMemoryGuard, EveryGifFrameCounts) {
    // Its decoder expands every frame before it hands over the first, so three large frames cost three times.
    const auto one = detail::decodingMemoryBytes(asBytes(gifWithLargeFrames(40000, 1)));
    const auto three = detail::decodingMemoryBytes(asBytes(gifWithLargeFrames(40000, 3)));
    ASSERT_TRUE(one);
    ASSERT_TRUE(three);
    EXPECT_GE(*one, 40000ULL * 40000ULL);
    EXPECT_GE(*three, *one + 2 * 40000ULL * 40000ULL);
    EXPECT_FALSE(detail::decodeImageWithin(asBytes(gifWithLargeFrames(40000, 3)), 4ULL << 30U));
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
