/*
 * Checks the PNG that annotatedPicturePng makes from a picture's file bytes and a list of
 * annotations. The result is read back in two ways: through Leptonica for colour and layout, and
 * through decodeImage for the grey. The tests cover an empty annotation list, boxes with and
 * without labels in three mark colours, and input that does not decode. Where pixels are read, the
 * test first asserts that a PNG came back and decoded.
 */
#include "platform/annotated_picture.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/decoded_image.h"
#include "tests/support/request_text.h"

namespace trr::platform {
namespace {

// Bytes of 0x80 and above, negative where char is signed, convert modulo 256, so 0xFF arrives as
// 255.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    const std::string text = testing::readFile(path);
    return {text.begin(), text.end()};
}

/// The red, green and blue of a pixel of an RGB PNG.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Owns the Pix that Leptonica decodes from the PNG and destroys it at the end of the scope. Copy
// and move are deleted because a second owner would destroy the same Pix again. Bytes that do not
// decode leave a null pointer, so a test checks pix() before it reads pixels.
class DecodedPng {
public:
    explicit DecodedPng(const std::vector<std::uint8_t>& png) : pix_(pixReadMem(png.data(), png.size())) {}
    ~DecodedPng() { pixDestroy(&pix_); }
    DecodedPng(const DecodedPng&) = delete;
    DecodedPng& operator=(const DecodedPng&) = delete;
    DecodedPng(DecodedPng&&) = delete;
    DecodedPng& operator=(DecodedPng&&) = delete;

    [[nodiscard]] Pix* pix() const { return pix_; }
    [[nodiscard]] Rgb at(int x, int y) const {
        Rgb rgb;
        pixGetRGBPixel(pix_, x, y, &rgb.red, &rgb.green, &rgb.blue);
        return rgb;
    }

private:
    Pix* pix_;
};

TEST(AnnotatedPicture, WithoutAnnotationsIsThePictureInColourAsTheDecoderSeesIt) {
    // Grey, two-level, 16-bit grey, palette and RGBA pictures: each comes back as RGB of the picture's size
    // whose grey is the grey that the recognizers read.
    for (const char* path : {"tests/fixtures/formats/clock.png", "tests/fixtures/formats/clock.pbm",
                             "examples/pictures/clock.png", "tests/hostile/pictures/palette.png",
                             "tests/hostile/pictures/rgba_interlaced.png", "tests/fixtures/formats/clock.jpg"}) {
        const std::vector<std::uint8_t> bytes = fileBytes(path);
        const std::optional<std::vector<std::uint8_t>> png = annotatedPicturePng(bytes, {});
        ASSERT_TRUE(png.has_value()) << path;
        const DecodedPng decoded(*png);
        ASSERT_NE(decoded.pix(), nullptr) << path;
        EXPECT_EQ(pixGetDepth(decoded.pix()), 32) << path;
        EXPECT_EQ(pixGetSpp(decoded.pix()), 3) << path;
        const std::optional<DecodedImage> original = decodeImage(bytes);
        const std::optional<DecodedImage> annotated = decodeImage(*png);
        ASSERT_TRUE(original && annotated) << path;
        EXPECT_EQ(annotated->width(), original->width()) << path;
        EXPECT_EQ(annotated->height(), original->height()) << path;
        // The four-iterator form compares the lengths too, so a pixel array of another length
        // counts as unequal instead of being read past its end.
        EXPECT_TRUE(std::equal(annotated->greyPixels().begin(), annotated->greyPixels().end(),
                               original->greyPixels().begin(), original->greyPixels().end()))
            << path;
    }
}

TEST(AnnotatedPicture, DrawsEachBoxJustOutsideItsRegionInTheColourOfItsMark) {
    // Three regions of the 180 x 64 white picture, well apart; the labels have room below the upper ones.
    const std::vector<std::uint8_t> bytes = fileBytes("tests/fixtures/formats/blank.png");
    const std::vector<PictureAnnotation> annotations{
        {10, 5, 50, 20, BoxMark::Kept, "12:34 0.99"},
        {70, 5, 110, 20, BoxMark::NotKept, "\u22123:05 \uFFFD"},  // characters the font lacks
        {130, 40, 170, 60, BoxMark::OtherLook, ""},
    };
    const std::optional<std::vector<std::uint8_t>> png = annotatedPicturePng(bytes, annotations);
    ASSERT_TRUE(png.has_value());
    const DecodedPng decoded(*png);
    ASSERT_NE(decoded.pix(), nullptr);
    ASSERT_EQ(pixGetWidth(decoded.pix()), 180);
    ASSERT_EQ(pixGetHeight(decoded.pix()), 64);
    // Green or red must lead both other channels by more than 100; whatever is left must have blue
    // that far above red. So (0, 200, 0) gives Kept, while white falls through to the blue check
    // and fails it, as 255 is not above 355.
    const auto dominant = [](Rgb rgb) {
        if (rgb.green > rgb.red + 100 && rgb.green > rgb.blue + 100) {
            return BoxMark::Kept;
        }
        if (rgb.red > rgb.green + 100 && rgb.red > rgb.blue + 100) {
            return BoxMark::NotKept;
        }
        EXPECT_GT(rgb.blue, rgb.red + 100) << "a pixel of no mark's colour";
        return BoxMark::OtherLook;
    };
    for (const PictureAnnotation& a : annotations) {
        const int middleX = (a.left + a.right) / 2;
        const int middleY = (a.top + a.bottom) / 2;
        // Right and bottom are exclusive: for the region from 10 to 50 across, the lines are
        // expected in columns 9 and 50, and columns 10 to 49 stay picture.
        EXPECT_EQ(dominant(decoded.at(a.left - 1, middleY)), a.mark) << a.left;
        EXPECT_EQ(dominant(decoded.at(a.right, middleY)), a.mark) << a.left;
        EXPECT_EQ(dominant(decoded.at(middleX, a.top - 1)), a.mark) << a.left;
        EXPECT_EQ(dominant(decoded.at(middleX, a.bottom)), a.mark) << a.left;
        const Rgb inside = decoded.at(middleX, middleY);  // the region itself is left as it was
        EXPECT_EQ(inside.red + inside.green + inside.blue, 3 * 255) << a.left;
    }
    // Each label darkens the picture below its box; the third box has none.
    const auto darkenedBelow = [&](const PictureAnnotation& a) {
        int darkened = 0;
        // Row bottom holds the box's lower line, so counting starts two rows below it and covers
        // at most 16 rows: 22 to 37 for the first region. For the third, the picture's edge leaves
        // only rows 62 and 63.
        for (int y = a.bottom + 2; y < 64 && y < a.bottom + 18; ++y) {
            for (int x = a.left; x < a.right; ++x) {
                const Rgb rgb = decoded.at(x, y);
                darkened += rgb.red + rgb.green + rgb.blue < 3 * 200 ? 1 : 0;
            }
        }
        return darkened;
    };
    EXPECT_GT(darkenedBelow(annotations[0]), 100);
    EXPECT_GT(darkenedBelow(annotations[1]), 100);
    EXPECT_EQ(darkenedBelow(annotations[2]), 0);
}

TEST(AnnotatedPicture, BytesThatAreNoPictureGiveNone) {
    const std::vector<std::uint8_t> text{'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    EXPECT_FALSE(annotatedPicturePng(text, {}).has_value());
    EXPECT_FALSE(annotatedPicturePng({}, {}).has_value());
}

}  // namespace
}  // namespace trr::platform
