#include "clock_text/line_finding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace trr::clock_text {
namespace {

/// A grey canvas on which tests paint blocks of "ink" that stand in for glyphs.
class Canvas {
public:
    Canvas(int width, int height, std::uint8_t background)
        : width_(width),
          height_(height),
          background_(background),
          pixels_(static_cast<std::size_t>(width) * height, background) {}

    void fill(const PixelBox& box, std::uint8_t grey) {
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                pixels_[static_cast<std::size_t>(y) * width_ + x] = grey;
            }
        }
    }

    /// Glyph-sized blocks `height` high, `width` wide, `spacing` apart, starting at (left, top); their box.
    PixelBox word(int left, int top, int count, int width, int height, int spacing, std::uint8_t grey) {
        for (int i = 0; i < count; ++i) {
            fill({left + i * (width + spacing), top, left + i * (width + spacing) + width, top + height}, grey);
        }
        return {left, top, left + count * width + (count - 1) * spacing, top + height};
    }

    /// Outlines of glyph-sized boxes, strokes `stroke` thick, as a digit 0 is drawn; their box.
    PixelBox hollowWord(int left, int top, int count, int width, int height, int spacing, int stroke,
                        std::uint8_t grey) {
        for (int i = 0; i < count; ++i) {
            const int x = left + i * (width + spacing);
            fill({x, top, x + width, top + height}, grey);
            fill({x + stroke, top + stroke, x + width - stroke, top + height - stroke}, background_);
        }
        return {left, top, left + count * width + (count - 1) * spacing, top + height};
    }

    /// A stroke `stroke` px wide from the bottom left of `box` to its top right, one run of ink in each row.
    void diagonal(const PixelBox& box, int stroke, std::uint8_t grey) {
        for (int y = box.top; y < box.bottom; ++y) {
            const int left = box.left + (box.width() - stroke) * (box.bottom - 1 - y) / std::max(1, box.height() - 1);
            fill({left, y, left + stroke, y + 1}, grey);
        }
    }

    /// Grain over the background: each background pixel moved by up to `spread` either way, reproducibly.
    void addGrain(int spread) {
        std::uint32_t state = 12345;
        for (std::uint8_t& pixel : pixels_) {
            state = state * 1664525U + 1013904223U;
            if (pixel == background_) {
                const int offset = static_cast<int>(state >> 24U) % (2 * spread + 1) - spread;
                pixel = static_cast<std::uint8_t>(pixel + offset);
            }
        }
    }

    [[nodiscard]] GreyView view() const { return {pixels_.data(), width_, height_}; }

private:
    int width_;
    int height_;
    std::uint8_t background_;
    std::vector<std::uint8_t> pixels_;
};

void expectBoxes(const std::vector<PixelBox>& found, const std::vector<PixelBox>& expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].left, expected[i].left) << "line " << i;
        EXPECT_EQ(found[i].top, expected[i].top) << "line " << i;
        EXPECT_EQ(found[i].right, expected[i].right) << "line " << i;
        EXPECT_EQ(found[i].bottom, expected[i].bottom) << "line " << i;
    }
}

TEST(ClockNetLineFinder, PictureWithoutContrastHasNoLines) {
    Canvas flat(80, 30, 128);
    EXPECT_TRUE(findTextLines(flat.view()).empty());
    Canvas faint(80, 30, 128);
    faint.word(10, 10, 3, 6, 10, 2, 136);  // below the contrast any text we read has
    EXPECT_TRUE(findTextLines(faint.view()).empty());
}

TEST(ClockNetLineFinder, GlyphsAtOrdinarySpacingAreOneLineInEitherPolarity) {
    for (const auto& [ink, background] : {std::pair{20, 240}, std::pair{230, 30}}) {
        Canvas canvas(120, 40, static_cast<std::uint8_t>(background));
        const PixelBox digits = canvas.word(10, 10, 2, 8, 14, 2, static_cast<std::uint8_t>(ink));
        canvas.fill({31, 13, 33, 15}, static_cast<std::uint8_t>(ink));  // a colon's dots
        canvas.fill({31, 20, 33, 22}, static_cast<std::uint8_t>(ink));
        const PixelBox more = canvas.word(36, 10, 2, 8, 14, 2, static_cast<std::uint8_t>(ink));
        expectBoxes(findTextLines(canvas.view()), {{digits.left, digits.top, more.right, more.bottom}});
    }
}

TEST(ClockNetLineFinder, ItemsFarApartInARowAreLinesOfTheirOwnLeftFirst) {
    Canvas canvas(200, 40, 250);
    const PixelBox right = canvas.word(120, 12, 3, 8, 14, 2, 10);
    const PixelBox left = canvas.word(10, 10, 3, 8, 14, 2, 10);              // gap of 80 px, far beyond the line height
    const PixelBox near = canvas.word(left.right + 5, 10, 2, 8, 14, 2, 10);  // one word's space away
    expectBoxes(findTextLines(canvas.view()), {{left.left, left.top, near.right, near.bottom}, right});
}

TEST(ClockNetLineFinder, RowsComeTopToBottom) {
    Canvas canvas(120, 80, 250);
    const PixelBox lower = canvas.word(10, 50, 4, 8, 14, 2, 10);
    const PixelBox upper = canvas.word(40, 10, 2, 8, 14, 2, 10);
    expectBoxes(findTextLines(canvas.view()), {upper, lower});
}

TEST(ClockNetLineFinder, FrameAroundTextAndSpecksAreNotText) {
    Canvas canvas(140, 60, 250);
    canvas.fill({4, 4, 136, 6}, 10);  // a badge's outline
    canvas.fill({4, 54, 136, 56}, 10);
    canvas.fill({4, 4, 6, 56}, 10);
    canvas.fill({134, 4, 136, 56}, 10);
    const PixelBox text = canvas.word(20, 20, 4, 8, 14, 3, 10);
    canvas.fill({100, 10, 101, 11}, 10);  // single pixels of noise
    canvas.fill({110, 45, 111, 46}, 10);
    expectBoxes(findTextLines(canvas.view()), {text});
}

TEST(ClockNetLineFinder, IconBesideTextIsALineOfItsOwnButAWordAtTheSameGapIsNot) {
    Canvas withIcon(200, 40, 250);
    const PixelBox icon{10, 10, 24, 24};  // one square piece as tall as the digits
    withIcon.fill(icon, 10);
    const PixelBox clock = withIcon.word(34, 10, 4, 8, 14, 2, 10);  // 10 px away, under the line-join limit
    expectBoxes(findTextLines(withIcon.view()), {icon, clock});

    Canvas withWord(200, 40, 250);
    const PixelBox word = withWord.word(10, 10, 2, 6, 14, 2, 10);
    const PixelBox clockAgain = withWord.word(34, 10, 4, 8, 14, 2, 10);
    expectBoxes(findTextLines(withWord.view()), {{word.left, word.top, clockAgain.right, clockAgain.bottom}});

    // 1:08 at 8 px: the colon's dots are single pixels, too small to be ink, and the 0 and 8 touch, so
    // the two digits are one piece 10 px wide, as squarish as an icon but a little wider.
    Canvas small(80, 20, 250);
    small.fill({20, 4, 23, 12}, 10);
    const PixelBox touching = small.hollowWord(28, 4, 2, 5, 8, 0, 1, 10);
    expectBoxes(findTextLines(small.view()), {{20, 4, touching.right, touching.bottom}});
}

TEST(ClockNetLineFinder, NarrowDigitFarFromTheNextInkStaysInTheLine) {
    Canvas canvas(200, 40, 250);
    canvas.fill({10, 10, 13, 24}, 10);  // a 1 whose ink stands 10 px from the colon
    canvas.fill({23, 13, 25, 15}, 10);
    canvas.fill({23, 20, 25, 22}, 10);
    const PixelBox rest = canvas.word(29, 10, 2, 8, 14, 2, 10);
    expectBoxes(findTextLines(canvas.view()), {{10, 10, rest.right, rest.bottom}});
}

TEST(ClockNetLineFinder, SignAndCommaBelongToTheLine) {
    Canvas canvas(200, 40, 250);
    canvas.fill({6, 16, 12, 18}, 10);  // a leading minus sign, low and short
    const PixelBox digits = canvas.word(15, 10, 3, 8, 14, 2, 10);
    canvas.fill({digits.right + 2, 21, digits.right + 4, 27}, 10);  // a comma reaching below the digits
    const PixelBox fraction = canvas.word(digits.right + 7, 10, 1, 8, 14, 2, 10);
    expectBoxes(findTextLines(canvas.view()), {{6, 10, fraction.right, 27}});
}

TEST(ClockNetLineFinder, ASignDrawnInItsOutlineAloneBelongsToTheOutlinedTextAfterIt) {
    // Light glyphs 14 high with a dark outline a pixel wide on a mid-grey picture; the minus sign's own
    // stroke is lost in its outline, which is all that shows of it.
    struct Case {
        const char* what;
        PixelBox dash;  ///< of the outline's shade; the text's box starts at column 21 and is 12 rows high
        int left;       ///< where the line's box starts
    };
    const std::vector<Case> cases = {
        {"a minus sign beside the first glyph", {10, 18, 18, 20}, 10},
        {"joined to the first glyph's outline", {10, 18, 20, 20}, 10},
        {"6 columns before the text, half the height", {9, 18, 15, 20}, 9},
        {"7 columns before it", {8, 18, 14, 20}, 21},
        {"at the top of the line: no sign", {10, 11, 18, 13}, 21},
        {"as tall as half the line: no dash", {10, 14, 18, 21}, 21},
        {"narrower than a third of the height", {15, 18, 18, 20}, 21},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Canvas canvas(120, 40, 140);
        for (int i = 0; i < 4; ++i) {
            const int x = 20 + i * 11;
            canvas.fill({x, 10, x + 8, 24}, 30);
            canvas.fill({x + 1, 11, x + 7, 23}, 250);
        }
        canvas.fill(row.dash, 30);
        expectBoxes(findTextLines(canvas.view()), {{row.left, 11, 60, 23}});
    }
}

TEST(ClockNetLineFinder, ProgressBarBetweenTwoClocksBelongsToNeither) {
    // A bar of one piece, and one whose played and unplayed parts come apart.
    for (const int partsGap : {0, 3}) {
        Canvas canvas(240, 40, 250);
        const PixelBox left = canvas.word(10, 10, 3, 8, 14, 2, 10);
        canvas.fill({left.right + 5, 16, left.right + 60, 19}, 10);
        canvas.fill({left.right + 60 + partsGap, 16, left.right + 125, 19}, 10);
        const PixelBox right = canvas.word(left.right + 130, 10, 3, 8, 14, 2, 10);
        SCOPED_TRACE(partsGap);
        expectBoxes(findTextLines(canvas.view()), {left, right});
    }
}

TEST(ClockNetLineFinder, LightTextOnADarkBadgeIsFoundWithItsSign) {
    Canvas canvas(160, 60, 250);
    canvas.fill({20, 10, 130, 44}, 20);  // the badge
    canvas.fill({30, 26, 36, 28}, 180);  // a minus sign, lower than any glyph
    const PixelBox text = canvas.word(39, 20, 4, 8, 14, 3, 250);
    expectBoxes(findTextLines(canvas.view()), {{30, text.top, text.right, text.bottom}});
}

TEST(ClockNetLineFinder, AGlyphReachingTheEdgeOfALightTextsBadgeStaysInTheLine) {
    // Light digits on a dark selection drawn tight around them on a light page: a glyph whose side reaches
    // the selection's edge is of one piece with the page, no hole of the badge. Shaped like the digits
    // inside, it is text; a notch of the page's colour at the rim (a rounded corner, a low mark) is not.
    struct Case {
        const char* name;
        PixelBox rimPiece;
        bool isText;
    };
    const std::vector<Case> cases = {
        {"last digit reaching the right edge", {76, 20, 84, 34}, true},
        {"first digit reaching the left edge", {20, 20, 27, 34}, true},
        {"low mark at the bottom right", {76, 38, 84, 44}, false},
        {"rounded corner", {20, 10, 23, 13}, false},
    };
    for (const Case& c : cases) {
        Canvas canvas(110, 60, 250);
        canvas.fill({20, 10, 84, 44}, 20);  // the selection
        const PixelBox digits = canvas.word(30, 20, 4, 8, 14, 3, 250);
        canvas.fill(c.rimPiece, 250);
        const PixelBox expected = c.isText ? PixelBox{std::min(digits.left, c.rimPiece.left), digits.top,
                                                      std::max(digits.right, c.rimPiece.right), digits.bottom}
                                           : digits;
        SCOPED_TRACE(c.name);
        expectBoxes(findTextLines(canvas.view()), {expected});
    }
}

TEST(ClockNetLineFinder, SolidShapesBesideTheTextAreNotPartOfItsLine) {
    // A patch of a photo's highlight, reaching the picture's edge, and a filled play mark: their ink is far
    // thicker than the strokes of the glyphs, which would otherwise take them into the line.
    Canvas highlight(160, 50, 240);
    highlight.fill({0, 0, 30, 50}, 20);
    const PixelBox clock = highlight.hollowWord(38, 18, 4, 8, 14, 3, 2, 20);
    expectBoxes(findTextLines(highlight.view()), {clock});

    Canvas playMark(160, 40, 240);
    playMark.fill({10, 10, 22, 24}, 20);
    const PixelBox clockAgain = playMark.hollowWord(26, 10, 4, 8, 14, 3, 2, 20);
    expectBoxes(findTextLines(playMark.view()), {clockAgain});

    // A pause mark's bars beside a clock whose colon has large square dots: the dots, all stroke, do not
    // count as the text's stroke thickness.
    Canvas pauseMark(160, 40, 240);
    pauseMark.fill({4, 10, 14, 24}, 20);
    pauseMark.fill({18, 10, 28, 24}, 20);
    const PixelBox hours = pauseMark.hollowWord(32, 10, 2, 8, 14, 3, 2, 20);
    pauseMark.fill({hours.right + 3, 12, hours.right + 8, 17}, 20);
    pauseMark.fill({hours.right + 3, 19, hours.right + 8, 24}, 20);
    const PixelBox minutes = pauseMark.hollowWord(hours.right + 11, 10, 2, 8, 14, 3, 2, 20);
    expectBoxes(findTextLines(pauseMark.view()), {{hours.left, hours.top, minutes.right, minutes.bottom}});
}

TEST(ClockNetLineFinder, LargeDigitsOverAFarSmallerCaptionAreText) {
    // A timer's digits, strokes 8 px, with a caption of many letters of 1 px strokes above or below: the
    // digits are as thick as the text of their own row. A solid mark in their row is still far thicker.
    for (const bool captionAbove : {true, false}) {
        Canvas canvas(300, 140, 240);
        const int digitsTop = captionAbove ? 50 : 20;
        const PixelBox digits = canvas.hollowWord(20, digitsTop, 4, 34, 60, 8, 8, 20);
        const PixelBox caption = canvas.hollowWord(40, captionAbove ? 20 : 100, 12, 7, 12, 2, 1, 20);
        canvas.fill({digits.right + 40, digitsTop + 15, digits.right + 72, digitsTop + 47}, 20);
        const std::vector<PixelBox> expected =
            captionAbove ? std::vector<PixelBox>{caption, digits} : std::vector<PixelBox>{digits, caption};
        expectBoxes(findTextLines(canvas.view()), expected);
    }
}

TEST(ClockNetLineFinder, SlashBetweenTwoTimesPartsTheLineAndIsInNeither) {
    // Two words of 14 px digits, 14 px apart (within the line gap), with a mark between them.
    struct Case {
        const char* what;
        PixelBox mark;  // drawn as a diagonal stroke 2 px wide
        bool parts;
    };
    const std::vector<Case> cases{
        {"a slash taller than the digits", {41, 8, 49, 26}, true},
        {"a slash as tall as the digits", {41, 10, 48, 24}, true},
        {"a comma on the baseline", {43, 21, 46, 27}, false},
        {"a stroke half the digits' height", {41, 14, 47, 21}, false},
    };
    for (const Case& c : cases) {
        Canvas canvas(120, 40, 250);
        const PixelBox left = canvas.word(10, 10, 3, 8, 14, 2, 10);
        canvas.diagonal(c.mark, 2, 10);
        const PixelBox right = canvas.word(52, 10, 3, 8, 14, 2, 10);
        const PixelBox whole{left.left, std::min(left.top, c.mark.top), right.right,
                             std::max(left.bottom, c.mark.bottom)};
        SCOPED_TRACE(c.what);
        expectBoxes(findTextLines(canvas.view()), c.parts ? std::vector<PixelBox>{left, right} : std::vector{whole});
    }

    // A 7 leans too, but its bar spans its top: the line holding it stays whole.
    Canvas seven(120, 40, 250);
    const PixelBox digits = seven.word(10, 10, 3, 8, 14, 2, 10);
    seven.fill({41, 10, 49, 12}, 10);
    seven.diagonal({41, 12, 49, 24}, 2, 10);
    const PixelBox more = seven.word(52, 10, 3, 8, 14, 2, 10);
    expectBoxes(findTextLines(seven.view()), {{digits.left, digits.top, more.right, more.bottom}});
}

TEST(ClockNetLineFinder, EdgeReachingFromTopToBottomBesideShorterTextIsNotText) {
    // The lit rim beside a dark badge or the side of a frame, from the picture's top edge to its bottom edge,
    // a little way from the text.
    Canvas canvas(120, 40, 240);
    canvas.fill({4, 0, 7, 40}, 20);
    const PixelBox clock = canvas.hollowWord(14, 13, 4, 8, 14, 3, 2, 20);
    expectBoxes(findTextLines(canvas.view()), {clock});

    // Text that fills the picture's height is still text.
    Canvas tight(60, 14, 240);
    const PixelBox tightClock = tight.hollowWord(2, 0, 4, 8, 14, 3, 2, 20);
    expectBoxes(findTextLines(tight.view()), {tightClock});
}

TEST(ClockNetLineFinder, DarkTextOnALighterBadgeOfTheSamePolarityIsFoundInsideIt) {
    // Dark digits on a mid-grey badge on a white page: the badge and the digits are both darker than the
    // page, so they first come out as one piece of ink.
    Canvas canvas(120, 50, 245);
    canvas.fill({10, 8, 70, 40}, 140);
    const PixelBox clock = canvas.word(18, 17, 4, 8, 14, 4, 10);
    expectBoxes(findTextLines(canvas.view()), {clock});
}

TEST(ClockNetLineFinder, AtTheRimOfATightBadgeAGlyphStaysInTheLineAndTheRimsShadingDoesNot) {
    // Dark digits on a mid-grey highlight drawn tight around them on a white page: the last digit's foot
    // reaches the highlight's bottom edge. A piece at the rim of the glyphs' height is a glyph; one far
    // lower or longer is the highlight's own shading.
    struct Case {
        const char* name;
        PixelBox lastPiece;
        bool isText;
    };
    const std::vector<Case> cases = {
        {"last digit reaching the bottom edge", {54, 17, 62, 33}, true},
        {"last digit reaching the right edge", {62, 17, 70, 31}, true},
        {"last digit 0.7 of the others' height at the edge", {54, 23, 62, 33}, true},
        {"low mark along the bottom edge", {54, 30, 62, 33}, false},
        {"shading along the whole right edge", {67, 8, 70, 33}, false},
    };
    for (const Case& c : cases) {
        Canvas canvas(120, 50, 245);
        canvas.fill({10, 8, 70, 33}, 140);
        const PixelBox digits = canvas.word(18, 17, 3, 8, 14, 4, 10);
        canvas.fill(c.lastPiece, 10);
        const PixelBox expected =
            c.isText ? PixelBox{digits.left, digits.top, c.lastPiece.right, std::max(digits.bottom, c.lastPiece.bottom)}
                     : digits;
        SCOPED_TRACE(c.name);
        expectBoxes(findTextLines(canvas.view()), {expected});
    }
}

TEST(ClockNetLineFinder, TextInThePagesColourOnAHighlightThePictureWasCutAroundIsFound) {
    // Dark digits on a light selection on a dark page, cut tightly around the selection: the first digit
    // reaches the selection's left edge and is of one piece with the page, so that it is no hole of the
    // selection. What contrasts with the selection inside it is the text. (A frame's window, solid where a
    // glyph is strokes, is not: see the segment display in a bezel in the recognizer's tests.)
    Canvas canvas(60, 30, 30);
    canvas.fill({3, 2, 57, 28}, 180);
    canvas.fill({3, 7, 11, 23}, 30);  // a 0 at the selection's left edge
    canvas.fill({4, 8, 10, 22}, 220);
    canvas.fill({16, 10, 19, 13}, 30);  // the colon
    canvas.fill({16, 18, 19, 21}, 30);
    const PixelBox inside = canvas.hollowWord(24, 7, 2, 10, 16, 3, 1, 30);
    expectBoxes(findTextLines(canvas.view()), {{3, 7, inside.right, 23}});
}

TEST(ClockNetLineFinder, UpperAndLowerHalvesOfSegmentDigitsAreOneLine) {
    // Each digit's upper segments are one piece and its lower segments another; slanted, the halves reach
    // into each other's rows without touching.
    Canvas canvas(100, 50, 240);
    for (const int left : {10, 22, 34, 46}) {
        canvas.fill({left, 10, left + 2, 24}, 20);
        canvas.fill({left, 10, left + 8, 12}, 20);
        canvas.fill({left + 6, 22, left + 8, 36}, 20);
        canvas.fill({left, 34, left + 8, 36}, 20);
    }
    expectBoxes(findTextLines(canvas.view()), {{10, 10, 54, 36}});

    // A 1 after them whose two segments stand further from the digits than the halves' line gap, though
    // within the gap of the whole digits' line.
    canvas.fill({76, 10, 78, 22}, 20);
    canvas.fill({76, 24, 78, 36}, 20);
    expectBoxes(findTextLines(canvas.view()), {{10, 10, 78, 36}});
}

TEST(ClockNetLineFinder, SegmentHalvesJoinWhenTheyReachAPixelAndAFewHundredthsIntoEachOthersRows) {
    struct Case {
        const char* what;
        int half;     ///< the height of each half
        int overlap;  ///< rows that both halves reach
        bool oneLine;
    };
    const std::vector<Case> cases = {
        {"2 rows of 25-row halves (slanted segments drawn apart)", 25, 2, true},
        {"2 rows of 50-row halves: 0.04 of them", 50, 2, true},
        {"1 row of 50-row halves, under 0.04", 50, 1, false},
        {"1 row of 20-row halves", 20, 1, true},
        {"touching: two lines of text", 20, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Canvas canvas(200, 2 * row.half + 20, 240);
        const int top = 10;
        const int lowerTop = top + row.half - row.overlap;
        for (const int left : {10, 30, 50, 70, 90, 110}) {           // wider than the two halves are high
            canvas.fill({left, top, left + 3, top + row.half}, 20);  // upper left segment and top bar: one piece
            canvas.fill({left, top, left + 14, top + 3}, 20);
            canvas.fill({left + 11, lowerTop, left + 14, lowerTop + row.half}, 20);  // lower right and bottom
            canvas.fill({left, lowerTop + row.half - 3, left + 14, lowerTop + row.half}, 20);
        }
        const std::vector<PixelBox> lines = findTextLines(canvas.view());
        if (row.oneLine) {
            expectBoxes(lines, {{10, top, 124, lowerTop + row.half}});
        } else {
            expectBoxes(lines, {{10, top, 124, top + row.half}, {10, lowerTop, 124, lowerTop + row.half}});
        }
    }
}

TEST(ClockNetLineFinder, ZeroBesideANarrowOneFarFromItIsNoIcon) {
    // "01:02": a 0 of ordinary width, then a one-stroke 1 whose ink stands further off than a colon would.
    Canvas canvas(120, 40, 240);
    const PixelBox zero = canvas.hollowWord(10, 10, 1, 9, 14, 0, 2, 20);
    canvas.fill({29, 10, 31, 24}, 20);
    canvas.fill({34, 13, 36, 15}, 20);
    canvas.fill({34, 20, 36, 22}, 20);
    const PixelBox rest = canvas.hollowWord(39, 10, 2, 9, 14, 3, 2, 20);
    expectBoxes(findTextLines(canvas.view()), {{zero.left, zero.top, rest.right, rest.bottom}});
}

TEST(ClockNetLineFinder, TextOnHeavyGrainIsFoundWhenTheInkIsSplitInThreeClasses) {
    // Dark glyphs on a light background whose grain spreads more widely than the text is dark: split in two,
    // the threshold falls inside the grain, whose pieces join into one line over the picture.
    Canvas canvas(160, 40, 170);
    const PixelBox hours = canvas.hollowWord(20, 13, 2, 8, 14, 3, 2, 40);
    canvas.fill({hours.right + 3, 16, hours.right + 5, 18}, 40);
    canvas.fill({hours.right + 3, 23, hours.right + 5, 25}, 40);
    const PixelBox minutes = canvas.hollowWord(hours.right + 8, 13, 2, 8, 14, 3, 2, 40);
    canvas.addGrain(60);
    const PixelBox clock{hours.left, hours.top, minutes.right, minutes.bottom};
    const std::vector<PixelBox> inTwo = findTextLines(canvas.view(), InkSplit::TwoClasses);
    EXPECT_FALSE(inTwo.size() == 1 && inTwo.front().left == clock.left && inTwo.front().right == clock.right);
    expectBoxes(findTextLines(canvas.view(), InkSplit::ThreeClasses), {clock});

    // Without grain, in either polarity, the split in three finds the text as the split in two does.
    for (const auto& [ink, background] : {std::pair{20, 240}, std::pair{230, 30}}) {
        Canvas clean(120, 40, static_cast<std::uint8_t>(background));
        const PixelBox text = clean.hollowWord(14, 13, 4, 8, 14, 3, 2, static_cast<std::uint8_t>(ink));
        SCOPED_TRACE(ink);
        expectBoxes(findTextLines(clean.view(), InkSplit::ThreeClasses), {text});
        expectBoxes(findTextLines(clean.view(), InkSplit::TwoClasses), {text});
    }
}

TEST(ClockNetLineFinder, TextFoundAsItsOutlineIsBoxedOnItsGlyphs) {
    // "00:00" on mid-grey: each glyph a ring of the glyphs' shade (a 0) 12 px high, outlined `outline` px in
    // dark outside and inside; the colon's dots are squares outlined so too. The dark outline is the ink the
    // split finds; the line's box is the light glyphs', as the networks were trained on.
    struct Case {
        const char* what;
        int outline;
        std::uint8_t glyph;  ///< the glyphs' shade
        int inset;           ///< of the line's box from the outline's
    };
    const std::vector<Case> cases = {
        {"light glyphs outlined a pixel wide", 1, 250, 1},
        {"outlined two pixels wide", 2, 250, 2},
        {"dark glyphs: no outline", 1, 30, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Canvas canvas(120, 40, 130);
        const int o = row.outline;
        const auto outlined = [&](const PixelBox& box, bool withCounter) {
            canvas.fill(box, 30);
            canvas.fill({box.left + o, box.top + o, box.right - o, box.bottom - o}, row.glyph);
            if (withCounter) {  // outlined too
                const int in = o + 2;
                canvas.fill({box.left + in, box.top + in, box.right - in, box.bottom - in}, 30);
                canvas.fill({box.left + in + o, box.top + in + o, box.right - in - o, box.bottom - in - o}, 130);
            }
        };
        const int width = 8 + 2 * o;
        const int height = 12 + 2 * o;
        const int dot = 3 + 2 * o;
        const int colon = 10 + 2 * (width + 3);
        for (const int x : {10, 10 + width + 3, colon + dot + 3, colon + dot + 3 + width + 3}) {
            outlined({x, 10, x + width, 10 + height}, true);
        }
        outlined({colon, 12, colon + dot, 12 + dot}, false);
        outlined({colon, 10 + height - 2 - dot, colon + dot, 10 + height - 2}, false);
        const PixelBox found{10, 10, colon + dot + 3 + 2 * width + 3, 10 + height};
        expectBoxes(findTextLines(canvas.view()), {{found.left + row.inset, found.top + row.inset,
                                                    found.right - row.inset, found.bottom - row.inset}});
    }
}

TEST(ClockNetLineFinder, PiecesChainedFarHigherThanTheTallestOfThemAreNoLine) {
    // A staircase of blocks 8 px high, each 2 px lower than the one before and in its rows, as the specks of
    // grain chain into one another: up to four times the tallest block high it is a line, beyond it none.
    struct Case {
        int blocks;
        bool isLine;
    };
    for (const Case& c : {Case{12, true}, Case{13, true}, Case{14, false}, Case{30, false}}) {
        Canvas canvas(20 + 7 * c.blocks, 20 + 8 + 2 * c.blocks, 230);
        for (int i = 0; i < c.blocks; ++i) {
            canvas.fill({10 + 7 * i, 10 + 2 * i, 10 + 7 * i + 5, 10 + 2 * i + 8}, 20);
        }
        const int height = 8 + 2 * (c.blocks - 1);
        SCOPED_TRACE(height);
        const std::vector<PixelBox> lines = findTextLines(canvas.view());
        if (c.isLine) {
            expectBoxes(lines, {{10, 10, 10 + 7 * c.blocks - 2, 10 + height}});
        } else {
            EXPECT_TRUE(lines.empty()) << lines.size() << " lines, the first " << lines.front().height() << " high";
        }
    }
}

TEST(ClockNetLineFinder, TextBesideAChainOfPiecesInItsRowsIsALineOfItsOwn) {
    // The staircase above, 30 blocks (68 px) high, and a word of blocks as high as its own, three line gaps of
    // them to its right in its rows: a chain that grew as high would reach it, and the text would go with it.
    Canvas canvas(320, 100, 230);
    for (int i = 0; i < 30; ++i) {
        canvas.fill({10 + 7 * i, 10 + 2 * i, 10 + 7 * i + 5, 10 + 2 * i + 8}, 20);
    }
    const PixelBox word = canvas.word(10 + 7 * 29 + 5 + 30, 60, 4, 5, 8, 2, 20);
    expectBoxes(findTextLines(canvas.view()), {word});
}

TEST(ClockNetLineFinder, InkSplitsAgreeOnlyWhenBothFindTheSameLines) {
    struct Case {
        const char* what;
        Canvas picture;
        bool agree;
    };
    std::vector<Case> cases;
    // Flattened, these keep greys that both splits part alike.
    Canvas bars(200, 100, 240);
    for (int x = 10; x < 190; x += 20) {
        bars.fill({x, 41, x + 10, 60}, 20);
    }
    cases.push_back({"bars in two grey levels", std::move(bars), true});
    Canvas checker(200, 100, 60);
    for (int y = 0; y < 100; ++y) {
        for (int x = (y + 1) % 2; x < 200; x += 2) {
            checker.fill({x, y, x + 1, y + 1}, 200);
        }
    }
    cases.push_back({"a checkerboard of two greys", std::move(checker), true});
    cases.push_back({"no contrast", Canvas(60, 30, 128), true});
    Canvas grain(160, 40, 170);
    grain.hollowWord(20, 13, 4, 8, 14, 3, 2, 40);
    grain.addGrain(60);
    cases.push_back({"text on heavy grain", std::move(grain), false});
    Canvas badge(160, 40, 240);
    badge.fill({10, 5, 150, 35}, 130);
    badge.hollowWord(20, 13, 4, 8, 14, 3, 2, 20);
    cases.push_back({"dark text on a mid-grey badge", std::move(badge), false});

    const auto same = [](const std::vector<TextLine>& a, const std::vector<TextLine>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TextLine& x, const TextLine& y) {
            return x.box == y.box && x.holdsColonMark == y.holdsColonMark;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool agreeFromTwo = !c.agree;
        bool agreeFromThree = !c.agree;
        const std::vector<TextLine> inTwo =
            findTextLinesWithMarks(c.picture.view(), InkSplit::TwoClasses, &agreeFromTwo);
        const std::vector<TextLine> inThree =
            findTextLinesWithMarks(c.picture.view(), InkSplit::ThreeClasses, &agreeFromThree);
        EXPECT_EQ(agreeFromTwo, c.agree);
        EXPECT_EQ(agreeFromThree, c.agree);
        if (c.agree) {
            EXPECT_TRUE(same(inTwo, inThree));
        }
    }
}

TEST(ClockNetLineFinder, EachLookAtALinePictureFindsWhatItFindsAlone) {
    // Looks at one LinePicture, in any order, find what each finds on the picture alone: the speckle one look
    // takes for background is no part of the next one's picture. Noise over a whole screen is speckled (as
    // nearly all of its blocks are taken for background) on each look, with no line to read; text on grain has
    // lines in either split.
    struct Case {
        const char* what;
        Canvas picture;
        bool speckled;
    };
    std::vector<Case> cases;
    Canvas noise(1920, 1080, 128);
    noise.addGrain(100);
    cases.push_back({"noise over a screen", std::move(noise), true});
    Canvas grain(320, 120, 170);
    grain.hollowWord(120, 50, 4, 8, 14, 3, 2, 40);
    grain.addGrain(60);
    cases.push_back({"text on heavy grain", std::move(grain), false});
    const auto same = [](const std::vector<TextLine>& a, const std::vector<TextLine>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TextLine& x, const TextLine& y) {
            return x.box == y.box && x.holdsColonMark == y.holdsColonMark;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LinePicture picture(c.picture.view());
        for (const InkSplit split : {InkSplit::TwoClasses, InkSplit::ThreeClasses, InkSplit::TwoClasses}) {
            SCOPED_TRACE(static_cast<int>(split));
            bool agreeShared = false;
            bool speckledShared = !c.speckled;
            const std::vector<TextLine> shared = findTextLinesWithMarks(picture, split, &agreeShared, &speckledShared);
            bool agreeAlone = true;
            bool speckledAlone = c.speckled;
            const std::vector<TextLine> alone =
                findTextLinesWithMarks(c.picture.view(), split, &agreeAlone, &speckledAlone);
            EXPECT_TRUE(same(shared, alone));
            EXPECT_EQ(agreeShared, agreeAlone);
            EXPECT_EQ(speckledShared, speckledAlone);
            if (split == InkSplit::TwoClasses) {
                EXPECT_EQ(speckledShared, c.speckled);
                // Noise holds no line to read: what its specks chain into at its edge stands in its texture.
                const bool anyRead = std::any_of(shared.begin(), shared.end(),
                                                 [](const TextLine& line) { return line.holdsColonMark; });
                EXPECT_FALSE(c.speckled ? anyRead : shared.empty());
            }
        }
    }
}

// A line without a colon-like mark is read only when it is as wide as three digits and a colon (1.75
// heights) and no wider than a clock time and a word (12 heights), or is one piece at least 1.3 times as wide
// as it is high (a badge with the text inside it, not a lone glyph or icon). The glyphs are outlines 20 px high.
TEST(ClockNetLineFinder, AnUnmarkedLineMayHoldAGluedColonOnlyAtAClocksWidth) {
    struct Case {
        const char* what;
        int glyphs;
        int glyphWidth;
        int spacing;
        int width;  // of the line's box: 20 px a height
        bool marked;
    };
    const std::vector<Case> cases{
        {"two glyphs, 1.70 heights (a number of two digits)", 2, 14, 6, 34, false},
        {"two glyphs, 1.75 heights", 2, 14, 7, 35, true},
        {"three glyphs, 2.30 heights", 3, 14, 2, 46, true},
        {"thirteen glyphs, 11.95 heights", 13, 11, 8, 239, true},
        {"thirteen glyphs, 12.05 heights (running text)", 13, 13, 6, 241, false},
        {"one piece, 1.50 heights", 1, 30, 0, 30, true},
        {"one piece, 1.30 heights", 1, 26, 0, 26, true},
        {"one piece, 1.25 heights (a glyph or an icon)", 1, 25, 0, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas picture(c.width + 40, 40, 235);
        const PixelBox box = picture.hollowWord(20, 10, c.glyphs, c.glyphWidth, 20, c.spacing, 2, 25);
        ASSERT_EQ(box.width(), c.width);
        const std::vector<TextLine> lines = findTextLinesWithMarks(picture.view());
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0].box, box);
        EXPECT_EQ(lines[0].holdsColonMark, c.marked);
    }
}

// A line of three or more lowercase letters is words, which the glued-colon rule leaves unread: pieces from
// 0.45 to 0.8 of the tallest high, at least 0.4 of it wide, standing within 0.12 of it (2.4 px here) of
// the baseline most of the tall pieces stand on. The glyphs are outlines, the tall ones 20 px high; the
// lines are short enough for the glued-colon rule (2.85 to 4.35 heights).
TEST(ClockNetLineFinder, AnUnmarkedLineOfLowercaseLettersIsWordsNotAClock) {
    struct Piece {
        int width;
        int height;
        int drop;  // of its bottom below the baseline at row 30
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        bool marked;
    };
    const Piece capital{12, 20, 0};
    const Piece letter{12, 14, 0};
    const std::vector<Case> cases{
        {"a capital and three letters of x-height", {capital, letter, letter, letter}, false},
        {"digits of one height", {capital, capital, capital, capital}, true},
        {"a clock's digits and two letters (pm, am)", {capital, capital, capital, letter, letter}, true},
        {"letters 2 px above the baseline", {capital, {12, 14, -2}, {12, 14, -2}, {12, 14, -2}}, false},
        {"pieces 3 px above the baseline (digits beside a taller icon)",
         {capital, {12, 14, -3}, {12, 14, -3}, {12, 14, -3}},
         true},
        {"pieces 0.85 of the tallest (digits a few pixels lower)",
         {capital, {12, 17, 0}, {12, 17, 0}, {12, 17, 0}},
         true},
        {"pieces 0.4 of the tallest (signs, dots run together)", {capital, {12, 8, 0}, {12, 8, 0}, {12, 8, 0}}, true},
        {"pieces 0.35 of the tallest wide (colons blurred into bars)",
         {capital, {7, 14, 0}, {7, 14, 0}, {7, 14, 0}},
         true},
        {"pieces 0.4 of the tallest wide (r, s)", {capital, {8, 14, 0}, {8, 14, 0}, {8, 14, 0}}, false},
        {"the baseline where most tall pieces stand, below it a descender",
         {capital, capital, {12, 20, 6}, letter, letter, letter},
         false},
        {"of two bottoms as common, the higher is the baseline", {capital, {12, 20, 6}, letter, letter, letter}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas picture(160, 60, 235);
        int left = 20;
        PixelBox box{left, 60, left, 0};
        for (const Piece& piece : c.pieces) {
            const int bottom = 30 + piece.drop;
            const PixelBox glyph =
                picture.hollowWord(left, bottom - piece.height, 1, piece.width, piece.height, 0, 2, 25);
            box = {box.left, std::min(box.top, glyph.top), glyph.right, std::max(box.bottom, glyph.bottom)};
            left = glyph.right + 3;
        }
        const std::vector<TextLine> lines = findTextLinesWithMarks(picture.view());
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0].box, box);
        EXPECT_EQ(lines[0].holdsColonMark, c.marked);
    }
}

// Two marks fainter than ink one above the other in a gap between pieces may be a colon too small for its
// dots to be ink; beside a lowercase letter (as in kMinLowercaseLetters) they are the fringes of its ink. The
// lines are 13 glyphs, too long for the glued-colon rule: outlines 20 px high, or 14 px for a letter.
TEST(ClockNetLineFinder, FaintMarksInAGapAreAColonOnlyWhenNoLowercaseLetterIsBesideThem) {
    struct Case {
        const char* what;
        std::vector<int> heights;  // of the glyphs, left to right, all on one baseline
        int marksAfter;            // the glyph after which the marks stand, -1 for none
        int drop;                  // of the letter-high glyphs' bottoms below the baseline
        bool marked;
    };
    const std::vector<int> digits(13, 20);
    std::vector<int> letterBefore = digits;
    letterBefore[5] = 14;
    std::vector<int> letterAfter = digits;
    letterAfter[6] = 14;
    const std::vector<Case> cases{
        {"between digits", digits, 5, 0, true},
        {"no marks", digits, -1, 0, false},
        {"after a lowercase letter", letterBefore, 5, 0, false},
        {"before a lowercase letter", letterAfter, 5, 0, false},
        {"beside a lower glyph 3 px above the baseline (not a letter of the line)", letterBefore, 5, -3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas picture(320, 60, 235);
        int left = 20;
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            const int height = c.heights[i];
            const int bottom = 40 + (height < 20 ? c.drop : 0);
            picture.fill({left - 1, bottom - height - 1, left + 15, bottom + 1}, 130);  // the ink's soft edge
            const PixelBox glyph = picture.hollowWord(left, bottom - height, 1, 14, height, 0, 2, 25);
            left = glyph.right + 8;
            if (static_cast<int>(i) == c.marksAfter) {
                picture.fill({glyph.right + 3, 26, glyph.right + 5, 28}, 180);
                picture.fill({glyph.right + 3, 35, glyph.right + 5, 37}, 180);
            }
        }
        const std::vector<TextLine> lines = findTextLinesWithMarks(picture.view());
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0].holdsColonMark, c.marked);
    }
}

TEST(ClockNetLineFinder, MedianOf3x3IsTheMedianOfEachPixelsNeighbourhood) {
    std::uint32_t state = 7;
    for (const auto& [width, height] :
         {std::pair{1, 1}, std::pair{5, 1}, std::pair{1, 4}, std::pair{2, 2}, std::pair{7, 5}, std::pair{40, 30}}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
        for (std::uint8_t& pixel : pixels) {
            state = state * 1664525U + 1013904223U;
            pixel = static_cast<std::uint8_t>(state >> 24U);
        }
        const GreyView grey{pixels.data(), width, height};
        const std::vector<std::uint8_t> median = medianOf3x3(grey).pixels;
        ASSERT_EQ(median.size(), pixels.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::vector<std::uint8_t> window;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        window.push_back(grey.at(std::clamp(x + dx, 0, width - 1), std::clamp(y + dy, 0, height - 1)));
                    }
                }
                std::sort(window.begin(), window.end());
                ASSERT_EQ(median[static_cast<std::size_t>(y) * width + x], window[4])
                    << width << "x" << height << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace trr::clock_text
