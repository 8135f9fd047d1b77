// The grey that the decoder makes of a colour picture, pixel by pixel.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/decoded_image.h"
#include "platform/image_decoder_detail.h"

namespace trr::platform {
namespace {

// Each pixel's grey is its channels weighted 19595, 38470 and 7471 of 65536 (0.299, 0.587, 0.114), rounded, as
// Leptonica's channels give them: over rows whose width is no whole number of the blocks it is made in,
// with every channel at its extremes and between.
TEST(ImageDecoderLeptonica, TheGreyOfAColourPictureIsEachPixelsWeightedChannels) {
    for (const int width : {1, 15, 16, 37}) {
        SCOPED_TRACE(width);
        const detail::PixPointer pix(pixCreate(width, 5, 32));
        ASSERT_TRUE(pix);
        std::uint32_t state = 99;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < width; ++x) {
                state = state * 1664525U + 1013904223U;
                const auto channel = [&](unsigned shift) {
                    const unsigned value = (state >> shift) & 0xFFU;
                    return static_cast<l_int32>(y == 0 ? 255 : (y == 1 ? 0 : value));
                };
                l_uint32 pixel = 0;
                composeRGBPixel(channel(8), channel(16), channel(24), &pixel);
                pixSetPixel(pix.get(), x, y, pixel);
            }
        }
        const std::optional<DecodedImage> grey = detail::greyImageOf(pix.get());
        ASSERT_TRUE(grey);
        ASSERT_EQ(grey->width(), width);
        ASSERT_EQ(grey->height(), 5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < width; ++x) {
                l_uint32 pixel = 0;
                pixGetPixel(pix.get(), x, y, &pixel);
                l_int32 red = 0;
                l_int32 green = 0;
                l_int32 blue = 0;
                extractRGBValues(pixel, &red, &green, &blue);
                const int expected = (red * 19595 + green * 38470 + blue * 7471 + 0x8000) >> 16;
                ASSERT_EQ(grey->greyPixels()[static_cast<std::size_t>(y) * width + x], expected) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace trr::platform
