#include "clock_text/line_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace trr::clock_text {
namespace {

/// A light picture with dark blocks standing in for glyphs.
struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 240);

    void fill(const PixelBox& box) {
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                pixels[static_cast<std::size_t>(y) * width + x] = 20;
            }
        }
    }
    [[nodiscard]] GreyView view() const { return {pixels.data(), width, height}; }
};

constexpr int kBaseline = 50;  // the digits stand on it; large ones are 40 px high

/// Three large digits, 20 px wide and 8 apart from x = 10, and a colon's dots; ends at x = 86.
void largeDigits(Picture& picture) {
    for (const int left : {10, 38, 66}) {
        picture.fill({left, kBaseline - 40, left + 20, kBaseline});
    }
    picture.fill({32, 20, 36, 24});
    picture.fill({32, 36, 36, 40});
}

TEST(ClockNetLineInput, SmallerEndIsTheLowInkAfterTheLastTallGlyph) {
    struct Case {
        const char* what;
        std::vector<PixelBox> more;          // ink beside the large digits
        std::optional<PixelBox> smallerInk;  // the smaller end expected, from midway in the gap, or none
        int mainRight;                       // where the main part is expected to end
    };
    const std::vector<Case> cases{
        {"a full stop and two digits half as high, on the baseline",
         {{92, 46, 96, 50}, {100, 30, 110, 50}, {114, 30, 124, 50}},
         PixelBox{89, 30, 124, 50},
         89},
        {"a comma reaching below the baseline and one small digit",
         {{92, 46, 95, 54}, {99, 32, 108, 50}},
         PixelBox{89, 32, 108, 54},
         89},
        {"the last glyph's base runs on low and touches nothing: the small end follows its gap",
         {{86, 46, 92, 50}, {96, 46, 99, 50}, {103, 28, 113, 50}},
         PixelBox{94, 28, 113, 50},
         94},
        {"digits all of one height", {{92, 10, 112, 50}}, std::nullopt, 0},
        {"a full stop alone is no fraction", {{92, 46, 96, 50}}, std::nullopt, 0},
        {"the low side of the last glyph itself (a 6's bowl) is no fraction", {{86, 26, 92, 50}}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Picture picture{140, 70};
        largeDigits(picture);
        PixelBox box{10, 10, 86, kBaseline};
        for (const PixelBox& ink : c.more) {
            picture.fill(ink);
            box = {box.left, std::min(box.top, ink.top), std::max(box.right, ink.right),
                   std::max(box.bottom, ink.bottom)};
        }
        const std::optional<SmallerEnd> end = smallerEndOf(picture.view(), box);
        ASSERT_EQ(end.has_value(), c.smallerInk.has_value()) << c.what;
        if (end) {
            EXPECT_EQ(end->smaller, *c.smallerInk) << c.what;
            EXPECT_EQ(end->main, (PixelBox{10, 10, c.mainRight, kBaseline})) << c.what;
        }
    }
}

TEST(ClockNetLineInput, SmallerEndIsScaledToTheFullHeightAndMapsBackToThePicture) {
    Picture small{140, 70};
    largeDigits(small);
    const std::vector<PixelBox> fraction{{92, 46, 96, 50}, {100, 30, 110, 50}, {114, 30, 124, 50}};
    for (const PixelBox& ink : fraction) {
        small.fill(ink);
    }
    const PixelBox box{10, 10, 124, kBaseline};
    int width = 0;
    InkSpan ink;
    const std::vector<float> input = lineInput(small.view(), box, 0.25, 0.25, width, ink);
    ASSERT_EQ(input.size(), static_cast<std::size_t>(kLineHeight) * width);
    // Scaled as high as the large digits, the 20 px of the small end take twice their share of the input.
    const double mainScale = kLineHeight / (40 * 1.3);
    EXPECT_NEAR(ink.height, 40 * mainScale, 0.5);
    EXPECT_GT(ink.right - ink.smallerStart, 1.8 * (box.right - 89) * mainScale);
    EXPECT_NEAR(ink.pictureColumn(ink.left), box.left, 0.5);
    EXPECT_NEAR(ink.pictureColumn(ink.right), box.right, 0.5);
    EXPECT_NEAR(ink.pictureColumn(ink.smallerStart), 89, 0.5);
    // A small digit's 10 px columns fill about as many input columns as a large digit's 20.
    int darkColumns = 0;
    for (int x = static_cast<int>(std::ceil(ink.smallerStart)); x < width; ++x) {
        darkColumns += input[static_cast<std::size_t>(kLineHeight / 2) * width + x] < 0 ? 1 : 0;
    }
    EXPECT_NEAR(darkColumns, 2 * 20 * mainScale, 3);
}

// Counted four pixels at a time, a box's levels must still each be counted once, whatever its width (the
// last pixels of a row that fill no four) and wherever it starts, and none outside it.
TEST(ClockNetLineInput, HistogramInABoxCountsEachOfItsPixelsOnce) {
    Picture picture{13, 4};
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = static_cast<std::uint8_t>(i % 7);
    }
    for (const PixelBox& box : {PixelBox{0, 0, 13, 4}, PixelBox{1, 1, 8, 3}, PixelBox{2, 0, 5, 4},
                                PixelBox{3, 2, 12, 3}, PixelBox{5, 1, 5, 3}}) {
        SCOPED_TRACE(testing::Message() << box.left << "," << box.top << " to " << box.right << "," << box.bottom);
        imaging::GreyHistogram expected{};
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                expected[picture.view().at(x, y)] += 1;
            }
        }
        EXPECT_EQ(histogramIn(picture.view(), box), expected);
    }
}

}  // namespace
}  // namespace trr::clock_text
