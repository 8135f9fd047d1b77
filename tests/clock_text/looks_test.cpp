#include "clock_text/looks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace trr::clock_text {
namespace {

/// A picture of one grey with blocks of another drawn on it.
struct Picture {
    int width;
    int height;
    std::uint8_t background;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, background);

    void fill(const PixelBox& box, std::uint8_t level) {
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                pixels[static_cast<std::size_t>(y) * width + x] = level;
            }
        }
    }
    /// The rim of `box`, one pixel wide, and a gap of a pixel in its left side where `open`.
    void outline(const PixelBox& box, std::uint8_t level, bool open = false) {
        fill({box.left, box.top, box.right, box.top + 1}, level);
        fill({box.left, box.bottom - 1, box.right, box.bottom}, level);
        fill({box.left, box.top, box.left + 1, box.bottom}, level);
        fill({box.right - 1, box.top, box.right, box.bottom}, level);
        if (open) {
            fill({box.left, box.top + box.height() / 2, box.left + 1, box.top + box.height() / 2 + 1}, background);
        }
    }
    [[nodiscard]] GreyView view() const { return {pixels.data(), width, height}; }
};

// Lines 40 px high on a 200 x 100 picture: the full margin above and below is 6 px, one the networks were
// trained with at least 4, the reader's side margin 10 and its widest 20. Only a margin cut above or below
// makes the line one to read again; a side cut is padded with the background all the same.
TEST(ClockNetLooks, LineRowsCompleteOnlyTheMarginsThePictureEdgeCuts) {
    struct Case {
        const char* what;
        std::uint8_t background;
        PixelBox line;
        bool marginsCut;
        PixelBox rows;  // where the rows' picture lies in the picture
    };
    const std::vector<Case> cases{
        {"far from every edge", 240, {50, 30, 150, 70}, false, {30, 24, 170, 76}},
        {"at the top edge", 240, {50, 2, 150, 42}, true, {30, -4, 170, 48}},
        {"light on dark, at the bottom edge", 30, {50, 58, 150, 98}, true, {30, 52, 170, 104}},
        {"5 px above, as training cut some lines: as the reader crops it",
         240,
         {50, 5, 150, 45},
         false,
         {30, 0, 170, 51}},
        {"near the left edge: padded, but read as it is", 240, {5, 30, 105, 70}, false, {-15, 24, 125, 76}},
        {"15 px from the right edge: as far as the picture reaches", 240, {75, 30, 185, 70}, false, {55, 24, 200, 76}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture{200, 100, c.background};
        const auto ink = static_cast<std::uint8_t>(c.background > 128 ? 20 : 220);
        picture.fill(c.line, ink);
        const LineRows rows = lineRowsOf(picture.view(), c.line);
        EXPECT_EQ(rows.marginsCut, c.marginsCut);
        EXPECT_EQ(rows.top, c.rows.top);
        EXPECT_EQ(rows.left, c.rows.left);
        EXPECT_EQ(rows.box, (PixelBox{c.line.left - c.rows.left, c.line.top - c.rows.top, c.line.right - c.rows.left,
                                      c.line.bottom - c.rows.top}));
        ASSERT_EQ(rows.picture.height, c.rows.height());
        ASSERT_EQ(rows.picture.width, c.rows.width());
        // Every pixel is the picture's where it has one, its background past its edge.
        for (int y = 0; y < rows.picture.height; ++y) {
            for (int x = 0; x < rows.picture.width; ++x) {
                const int pictureX = x + c.rows.left;
                const int pictureY = y + c.rows.top;
                const bool inside =
                    pictureX >= 0 && pictureX < picture.width && pictureY >= 0 && pictureY < picture.height;
                const std::uint8_t expected = inside ? picture.view().at(pictureX, pictureY) : c.background;
                ASSERT_EQ(rows.picture.pixels[static_cast<std::size_t>(y) * rows.picture.width + x], expected)
                    << "at " << x << "," << y;
            }
        }
    }
}

// A line 40 px high on a light picture: the inside of an outlined segment may be 6 px across at most.
TEST(ClockNetLooks, OnlyTheHollowsOfGlyphsDrawnInOutlineAreFilled) {
    constexpr std::uint8_t kLight = 240;
    constexpr std::uint8_t kDark = 20;
    const PixelBox line{20, 30, 120, 70};
    struct Case {
        const char* what;
        void (*draw)(Picture&);
        std::vector<PixelBox> filled;  // the insides expected filled; none: the line is left as it is
    };
    const std::vector<Case> cases{
        {"two upright segments and a bar in outline, a dot of a colon",
         [](Picture& p) {
             p.outline({20, 30, 27, 50}, kDark);
             p.outline({20, 50, 27, 70}, kDark);
             p.outline({30, 30, 60, 36}, kDark);
             p.outline({113, 46, 120, 53}, kDark);
         },
         {{21, 31, 26, 49}, {21, 51, 26, 69}, {31, 31, 59, 35}, {114, 47, 119, 52}}},
        {"an inside that forks into two arms a segment wide, joined below, is as wide as both",
         [](Picture& p) {
             p.outline({20, 30, 27, 50}, kDark);
             p.outline({20, 50, 27, 70}, kDark);
             p.outline({30, 30, 60, 36}, kDark);
             p.outline({113, 46, 120, 53}, kDark);
             p.outline({70, 30, 84, 52}, kDark);
             p.fill({77, 31, 78, 46}, kDark);
         },
         {{21, 31, 26, 49}, {21, 51, 26, 69}, {31, 31, 59, 35}, {114, 47, 119, 52}}},
        {"a segment whose outline is open leaves its inside to the background",
         [](Picture& p) {
             p.outline({20, 30, 27, 70}, kDark, true);
             p.fill({60, 30, 120, 70}, kDark);
         },
         {}},
        {"a solid glyph with a narrow counter: mostly ink",
         [](Picture& p) {
             p.fill({20, 30, 40, 70}, kDark);
             p.fill({28, 38, 32, 62}, kLight);
         },
         {}},
        {"the counter of a loop drawn in outline is wider than a segment's inside",
         [](Picture& p) {
             p.outline({20, 30, 60, 70}, kDark);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture{160, 100, kLight};
        c.draw(picture);
        const LineRows rows = lineRowsOf(picture.view(), line);
        const std::optional<GreyImage> filled = withHollowsFilled(rows);
        ASSERT_EQ(filled.has_value(), !c.filled.empty());
        if (!filled) {
            continue;
        }
        GreyImage expected = rows.picture;
        for (const PixelBox& inside : c.filled) {
            for (int y = inside.top; y < inside.bottom; ++y) {
                for (int x = inside.left; x < inside.right; ++x) {
                    expected.pixels[static_cast<std::size_t>(y - rows.top) * expected.width + (x - rows.left)] = kDark;
                }
            }
        }
        EXPECT_EQ(filled->pixels, expected.pixels);
    }
}

}  // namespace
}  // namespace trr::clock_text
