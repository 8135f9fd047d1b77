/*
 * Checks the steps that turn big digits made of character cells into pictures for reading, and the
 * rules that decide which readings of them to keep. The tests on rows, stacks, agreement and
 * contradiction run tables of hand-written boxes or readings; the tests on grids and pictures draw
 * known shapes, run a function and map its result back to the drawing. Boxes are left, top, right,
 * bottom, with right and bottom one past the last pixel. The tests share no state and can run in
 * any order.
 */
#include "clock_text/banner_cells.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock_text/line_finding.h"
#include "tests/clock_text/banner_drawing.h"

namespace trr::clock_text {
namespace {

using testing::BannerDrawing;
using testing::drawBanner;
using testing::drawCells;

// The order of the boxes is kept, so a table can list lines out of order. The second field is
// false in every line, so the outcomes in these tables turn on the boxes alone.
std::vector<TextLine> linesAt(const std::vector<PixelBox>& boxes) {
    std::vector<TextLine> lines;
    for (const PixelBox& box : boxes) {
        lines.push_back({box, false});
    }
    return lines;
}

TEST(BannerRowPitch, TakesRowsOfOneCharacterOnOnePitchAndNothingElse) {
    struct Case {
        const char* what;
        std::vector<PixelBox> lines;
        std::optional<int> pitch;
    };
    // In the first case the tops 4, 24, 34, 54 and 64 all leave 4 when divided by 10, so steps of
    // 20 still fit a pitch of 10. In the second, tops 0, 13, 25, 36 and 48 lie at most one pixel
    // from multiples of 12. With a row between, the top at 25 fits no pitch of 10 and rules the
    // whole set out.
    const std::vector<Case> cases{
        {"rows of '#' 10 px apart, one row left out",
         {{3, 4, 47, 11}, {58, 24, 83, 31}, {118, 24, 143, 31}, {93, 34, 108, 41}, {53, 54, 83, 61}, {13, 64, 48, 71}},
         10},
        {"a pixel of anti-aliasing off the pitch",
         {{0, 0, 20, 7}, {0, 13, 20, 20}, {30, 25, 50, 32}, {0, 36, 20, 44}, {5, 48, 25, 55}},
         12},
        {"a few lines of text", {{0, 0, 80, 9}, {0, 14, 60, 23}, {0, 28, 70, 37}}, std::nullopt},
        {"five lines in three rows",
         {{0, 0, 20, 7}, {30, 0, 50, 7}, {0, 10, 20, 17}, {30, 10, 50, 17}, {0, 20, 20, 27}},
         std::nullopt},
        {"rows that touch: one tall line's pieces, not rows",
         {{0, 0, 20, 7}, {0, 7, 20, 14}, {0, 14, 20, 21}, {0, 21, 20, 28}, {0, 28, 20, 35}},
         std::nullopt},
        {"a row between the grid's rows",
         {{0, 0, 20, 7}, {0, 10, 20, 17}, {0, 20, 20, 27}, {0, 25, 20, 32}, {0, 30, 20, 37}},
         std::nullopt},
        {"rows far apart for their height: lines of a page",
         {{0, 0, 20, 7}, {0, 20, 20, 27}, {0, 40, 20, 47}, {0, 60, 20, 67}, {0, 80, 20, 87}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bannerRowPitch(linesAt(c.lines)), c.pitch) << c.what;
    }
}

TEST(AgreedBannerReading, KeepsAClockTimeThatTwoCellHeightsReadFairlySurely) {
    // Any text with a colon passes, so the cases turn on agreement and confidence, and "1025"
    // fails for want of a colon although two heights read it at 0.8.
    const TextTest mayBeClockTime = [](std::string_view text) { return text.find(':') != std::string_view::npos; };
    struct Case {
        const char* what;
        std::vector<std::vector<TextItem>> readings;
        std::optional<std::size_t> kept;
    };
    // Each outer entry holds what one cell height read, and `kept` is an index into these. In the
    // case of two agreements "10:25" is read at 0.6 and 0.55 and "3:09" at 0.9 and 0.5; both
    // count, and the 0.9 in entry 1 wins. A confidence of 0.5 is thus enough to agree, while 0.4
    // in the third case is not.
    const std::vector<Case> cases{
        {"two heights read it, the more confident kept", {{{"10:25", 0.6F}}, {{"10:25", 0.8F}}, {}}, 1},
        {"read at one height alone", {{{"10:25", 0.85F}}, {{"10:28", 0.6F}}, {}}, std::nullopt},
        {"read twice, once too unsurely", {{{"10:25", 0.85F}}, {{"10:25", 0.4F}}, {}}, std::nullopt},
        {"agreed, but no clock time", {{{"1025", 0.8F}}, {{"1025", 0.8F}}, {}}, std::nullopt},
        {"among other items of its line", {{{"Time", 0.9F}, {"10:25", 0.7F}}, {}, {{"10:25", 0.6F}}}, 0},
        {"two agreements, the most confident kept",
         {{{"10:25", 0.6F}}, {{"10:25", 0.55F}, {"3:09", 0.9F}}, {{"3:09", 0.5F}}},
         1},
        {"nothing read", {{}, {}, {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(agreedBannerReading(c.readings, mayBeClockTime), c.kept) << c.what;
    }
}

TEST(FindCharacterGrid, FindsTheCellsThatHoldEachCharacterWhole) {
    struct Case {
        int cellWidth;
        int cellHeight;
        int left;
        int top;
        bool darkOnLight;
    };
    for (const Case c : {Case{6, 12, 3, 5, true}, Case{5, 10, 0, 0, false}, Case{8, 16, 7, 2, true},
                         Case{7, 13, 4, 9, false}}) {
        const BannerDrawing banner = drawBanner("10:25", c.cellWidth, c.cellHeight, c.left, c.top, c.darkOnLight);
        const std::optional<CharacterGrid> grid = findCharacterGrid(banner.picture.view(), c.cellHeight);
        ASSERT_TRUE(grid) << c.cellWidth << "x" << c.cellHeight;
        EXPECT_EQ(grid->cellWidth, c.cellWidth);
        EXPECT_EQ(grid->cellHeight, c.cellHeight);
        // Each '#' lies in one cell of the grid found: grid lines fall between characters.
        const auto cellOf = [](int at, int origin, int size) { return (at - origin + 4 * size) / size - 4; };
        // cellOf adds four cells before dividing and takes them off after, because integer
        // division rounds towards zero and a glyph may begin left of or above the grid's origin.
        // With cells of 6 and a pixel one before the origin, (-1 + 24) / 6 - 4 = -1, where -1 / 6
        // would give 0, the cell after it. `right` and `bottom` are one past the glyph, hence the
        // - 1.
        for (const PixelBox& glyph : banner.glyphs) {
            EXPECT_EQ(cellOf(glyph.left, grid->left, c.cellWidth), cellOf(glyph.right - 1, grid->left, c.cellWidth));
            EXPECT_EQ(cellOf(glyph.top, grid->top, c.cellHeight), cellOf(glyph.bottom - 1, grid->top, c.cellHeight));
        }
    }
}

/// `pattern` drawn as banner fonts of two characters a dot draw it: each lit dot a '_' in one cell of a grid of
/// `cellWidth` x `cellHeight` cells and a '|' in the cell after it, light on dark, one dot of margin around it.
GreyImage drawDotsOfTwoCharacters(const std::vector<std::string>& pattern, int cellWidth, int cellHeight) {
    // Each dot takes two cells across and one down, with a dot of margin on each side: a pattern 4
    // wide and 5 high on 5 x 10 cells gives (4 + 2) * 2 * 5 = 60 by (5 + 2) * 10 = 70 pixels.
    const int width = (static_cast<int>(pattern.front().size()) + 2) * 2 * cellWidth;
    const int height = (static_cast<int>(pattern.size()) + 2) * cellHeight;
    GreyImage picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 15)};
    const auto paint = [&](int x, int y) { picture.pixels[static_cast<std::size_t>(y) * width + x] = 220; };
    for (int row = 0; row < static_cast<int>(pattern.size()); ++row) {
        for (int column = 0; column < static_cast<int>(pattern[row].size()); ++column) {
            if (pattern[row][column] != '#') {
                continue;
            }
            const int x0 = (column + 1) * 2 * cellWidth;
            const int y0 = (row + 1) * cellHeight;
            // The strokes stop short of the cell's edges. On a 5 x 10 cell the '_' covers x0 + 1
            // to x0 + 3 at y0 + 8, and the '|' stands at x0 + 7 from y0 + 1 to y0 + 7, which
            // leaves empty columns inside a dot as well as between dots.
            for (int x = x0 + 1; x < x0 + cellWidth - 1; ++x) {
                paint(x, y0 + cellHeight * 4 / 5);  // '_'
            }
            for (int y = y0 + 1; y < y0 + cellHeight - 2; ++y) {
                paint(x0 + cellWidth + cellWidth / 2, y);  // '|'
            }
        }
    }
    return picture;
}

TEST(FindCharacterGrid, FindsCellsOfTwoCharactersWhereEachDotIsTwo) {
    const std::vector<std::string> pattern{" ## ", "#  #", "#  #", "#  #", " ## "};
    for (const auto& [cellWidth, cellHeight] : {std::pair{5, 10}, std::pair{6, 13}}) {
        const GreyImage picture = drawDotsOfTwoCharacters(pattern, cellWidth, cellHeight);
        const std::optional<CharacterGrid> pairs = findCharacterGrid(picture.view(), cellHeight, CellSpan::TwoCharacters);
        ASSERT_TRUE(pairs) << cellWidth << "x" << cellHeight;
        EXPECT_EQ(pairs->cellWidth, 2 * cellWidth);
        // Each dot's '_' and '|' fall in one cell: the grid's lines fall between dots, not inside them.
        const int offset = ((pairs->left % pairs->cellWidth) + pairs->cellWidth) % pairs->cellWidth;
        // `left` may be negative or several cells in, so it is first brought into the range of one
        // cell. Dots start at multiples of twice the cell width and their '_' one pixel later, so
        // a grid line at 0 or 1 cuts none of them.
        EXPECT_TRUE(offset == 0 || offset == 1) << "left " << pairs->left;
        // On cells of one character, the two halves of a dot are cells of their own.
        const std::optional<CharacterGrid> single = findCharacterGrid(picture.view(), cellHeight);
        EXPECT_TRUE(!single || single->cellWidth < pairs->cellWidth);
    }
}

TEST(FindCharacterGrid, FindsNoneWithoutContrast) {
    const GreyImage flat{40, 40, std::vector<std::uint8_t>(1600, 200)};
    EXPECT_FALSE(findCharacterGrid(flat.view(), 10));
    EXPECT_FALSE(findCharacterGrid(drawBanner("12", 6, 12, 0, 0, true).picture.view(), 0));
}

TEST(BannerPictures, DrawsEachLitCellOfEachBannerAndNoLineOfText) {
    const BannerDrawing banner = drawBanner("10:25", 6, 12, 3, 5, true, "Time left");
    const CharacterGrid grid{6, 12, 3, 5};
    const std::vector<BannerPicture> pictures = bannerPictures(banner.picture.view(), grid, 7);
    ASSERT_EQ(pictures.size(), 1U) << "the banner, without the row of text above it";
    const BannerPicture& cells = pictures.front();
    const int cellWidth = cells.cellWidth;
    EXPECT_EQ(cellWidth, 4) << "half a cell as wide as high, as the grid's";
    // Each lit cell of the pattern is dark at its centre on the picture, each other cell light.
    for (int row = 0; row < static_cast<int>(banner.pattern.size()); ++row) {
        for (int column = 0; column < static_cast<int>(banner.pattern[row].size()); ++column) {
            // Pattern cells are counted from the pattern's corner and picture cells from
            // `cells.firstColumn` and `cells.firstRow`, so both go through the grid's own count.
            // With cells 4 wide, a cell two columns after the picture's first is sampled at 2 * 4
            // + 2 = 10, its centre.
            const int x = (banner.firstColumn + column - cells.firstColumn) * cellWidth + cellWidth / 2;
            const int y = (banner.firstRow + row - cells.firstRow) * cells.cellHeight + cells.cellHeight / 2;
            const bool lit = banner.pattern[row][column] == '#';
            EXPECT_EQ(cells.picture.view().at(x, y) < kWhite / 2, lit) << "row " << row << ", column " << column;
        }
    }
    const PixelBox whole = boxInPicture({0, 0, cells.picture.width, cells.picture.height}, cells, grid,
                                        banner.picture.view());
    EXPECT_LE(whole.left, banner.glyphs.front().left);
    EXPECT_LE(whole.top, banner.glyphs.front().top);
    EXPECT_EQ(whole.right, banner.picture.width) << "cut to the picture";
}

TEST(BannerPictures, MakesNoneOfRunsOfRowsTooShortOrTooTall) {
    const CharacterGrid grid{6, 12, 0, 0};
    const std::vector<std::string> threeRows(kMinBannerRows - 1, "#### ####");
    EXPECT_TRUE(bannerPictures(drawCells(threeRows, 6, 12, 0, 0, true).picture.view(), grid, 7).empty());
    const std::vector<std::string> fewestRows(kMinBannerRows, "#### ####");
    EXPECT_EQ(bannerPictures(drawCells(fewestRows, 6, 12, 0, 0, true).picture.view(), grid, 7).size(), 1U);
    // A page of text: a character in every cell of more rows than a banner has.
    const std::vector<std::string> page(kMaxBannerRows + 1, "#########");
    EXPECT_TRUE(bannerPictures(drawCells(page, 6, 12, 0, 0, true).picture.view(), grid, 7).empty());
}

TEST(BannerPictures, DrawsSmallCrossesAsDotsOnlyWhereAsked) {
    const CharacterGrid grid{6, 12, 0, 0};
    // Each case: the cells drawn (fewest rows of a banner, so that one is made), and the cells lit on the banner's
    // picture with CrossesAsDots; an empty `dotted` is a banner that holds no cross and makes no picture.
    struct Case {
        const char* what;
        std::vector<std::string> cells;
        std::vector<std::string> dotted;
    };
    // `dotted` needs the same rows and columns as `cells`, since one loop indexes both. In the
    // first case the cross in rows 0 to 2 shrinks to its centre at row 1, column 1, the one below
    // it to row 5, column 1, and the bar in column 6 stays as it is. In the case of a cell two
    // cells off, that cell is at row 2, column 3, beside the cross's foot in column 1.
    const std::vector<Case> cases{
        {"a colon of two crosses beside a bar",
         {" #    # ", "###   # ", " #    # ", "      # ", " #    # ", "###   # ", " #    # "},
         {"      # ", " #    # ", "      # ", "      # ", "      # ", " #    # ", "      # "}},
        {"a cross of nine cells",
         {"###  # ", "###  # ", "###  # ", "     # "},
         {"     # ", " #   # ", "     # ", "     # "}},
        {"a cross touching a bar is part of a digit", {" #   ", "#### ", " #   ", " #   "}, {}},
        {"a cross with a cell two cells off is part of a digit", {" #   ", "###  ", " # # ", "   # "}, {}},
        {"a bare corner of three cells is no cross", {"##   # ", "#    # ", "     # ", "     # "}, {}},
    };
    for (const Case& test : cases) {
        const BannerDrawing banner = drawCells(test.cells, 6, 12, 0, 0, true);
        const std::vector<BannerPicture> asDrawn = bannerPictures(banner.picture.view(), grid, 7);
        // Shows that the cells make a banner without the dots option, so an empty `dotted` below
        // comes from the rule on crosses and not from a drawing with too few rows.
        ASSERT_EQ(asDrawn.size(), 1U) << test.what;
        const std::vector<BannerPicture> dotted =
            bannerPictures(banner.picture.view(), grid, 7, BannerDots::CrossesAsDots);
        if (test.dotted.empty()) {
            EXPECT_TRUE(dotted.empty()) << test.what;
            continue;
        }
        ASSERT_EQ(dotted.size(), 1U) << test.what;
        const BannerPicture& cells = dotted.front();
        for (int row = 0; row < static_cast<int>(test.cells.size()); ++row) {
            for (int column = 0; column < static_cast<int>(test.cells[row].size()); ++column) {
                const int x = (banner.firstColumn + column - cells.firstColumn) * cells.cellWidth + cells.cellWidth / 2;
                const int y = (banner.firstRow + row - cells.firstRow) * cells.cellHeight + cells.cellHeight / 2;
                const bool lit = test.dotted[row][column] == '#';
                EXPECT_EQ(cells.picture.view().at(x, y) < kWhite / 2, lit)
                    << test.what << ": row " << row << ", column " << column;
            }
        }
    }
}

TEST(HoldsStackedRows, TakesThreeLinesEachJustBelowAnotherAndNothingElse) {
    struct Case {
        const char* what;
        std::vector<PixelBox> boxes;
        bool stacked;
    };
    const std::vector<Case> cases{
        {"three rows of a banner", {{10, 10, 60, 18}, {12, 22, 58, 30}, {10, 34, 62, 42}}, true},
        {"three rows in any order, beside a label",
         {{10, 34, 62, 42}, {0, 0, 30, 6}, {12, 22, 58, 30}, {10, 10, 60, 18}},
         true},
        {"pieces of two and three rows", {{10, 10, 60, 28}, {10, 30, 40, 50}, {20, 52, 50, 60}}, true},
        {"two rows", {{10, 10, 60, 18}, {12, 22, 58, 30}}, false},
        {"three lines side by side", {{0, 10, 20, 18}, {30, 10, 50, 18}, {60, 10, 80, 18}}, false},
        {"lines of a page, a line apart", {{10, 10, 60, 18}, {10, 28, 60, 36}, {10, 46, 60, 54}}, false},
        {"a column of times, each beside the one before", {{0, 10, 20, 18}, {25, 22, 45, 30}, {50, 34, 70, 42}}, false},
        {"no line", {}, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(holdsStackedRows(linesAt(test.boxes)), test.stacked) << test.what;
    }
}

TEST(JoinsStackedLines, TakesABoxOverTwoLinesOneAboveTheOther) {
    const std::vector<TextLine> rows = linesAt({{10, 10, 60, 18}, {12, 22, 58, 30}, {70, 10, 90, 18}});
    struct Case {
        const char* what;
        PixelBox box;
        bool joins;
    };
    // The box over the middles spans 13 to 27 in height and the rows' middles are at 14 and 26, so
    // it joins them although it covers neither whole. The box that ends at 20 stops above the
    // second row, which starts at 22.
    for (const Case& test : {Case{"over both rows", {8, 8, 62, 32}, true},
                             Case{"over the first row only", {8, 8, 62, 20}, false},
                             Case{"over two lines side by side", {8, 8, 92, 20}, false},
                             Case{"over the rows' middles, not their ends", {30, 13, 40, 27}, true},
                             Case{"over nothing", {100, 0, 120, 40}, false}}) {
        EXPECT_EQ(joinsStackedLines(test.box, rows), test.joins) << test.what;
    }
}

TEST(SeenFromAfar, JoinsCharacterCellsAndThickensThinStrokes) {
    // Two blocks a cell apart in each of two rows, each block 6 x 10 with a pixel of gap around it, and a
    // stroke a pixel thick under them.
    GreyImage picture{40, 40, std::vector<std::uint8_t>(40 * 40, 240)};
    const auto fill = [&](int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = 30;
            }
        }
    };
    for (const int top : {4, 16}) {
        fill(5, top, 11, top + 10);
        fill(13, top, 19, top + 10);
    }
    fill(5, 32, 35, 33);
    const GreyImage far = seenFromAfar(picture.view(), 2);
    ASSERT_EQ(far.width, 24) << "half as wide, and a margin of two pixels to each side";
    ASSERT_EQ(far.height, 24);
    // Takes a point of the source picture to its place on the smaller one: halved, then moved by
    // the margin of two, so (12, 8) is looked up at (8, 6).
    const auto farAt = [&](int x, int y) { return far.view().at(x / 2 + 2, y / 2 + 2); };
    EXPECT_LT(farAt(12, 8), kWhite / 4) << "the gap between two cells of a row joined";
    EXPECT_LT(farAt(8, 15), kWhite / 4) << "the gap between two rows joined";
    EXPECT_LT(farAt(20, 32), kWhite / 4) << "a stroke a pixel thin as dark as a block";
    EXPECT_GT(farAt(28, 10), kWhite * 3 / 4) << "the background";
    // The way back takes off the margin and doubles: (4 - 2) * 2 = 4, (12 - 2) * 2 = 20 and (16 -
    // 2) * 2 = 28. The whole far picture would give -4 to 44, which is cut to 0 to 40.
    EXPECT_EQ(farBoxInPicture({4, 4, 12, 16}, 2, picture.view()), (PixelBox{4, 4, 20, 28}));
    EXPECT_EQ(farBoxInPicture({0, 0, 24, 24}, 2, picture.view()), (PixelBox{0, 0, 40, 40})) << "cut to the picture";

    const GreyImage flat{40, 40, std::vector<std::uint8_t>(40 * 40, 240)};
    EXPECT_TRUE(seenFromAfar(flat.view(), 2).pixels.empty()) << "no contrast, no ink";
}

TEST(JoinedRowsGap, IsAShareOfTheStackedLinesHeight) {
    struct Case {
        const char* what;
        std::vector<PixelBox> boxes;
        int gap;
    };
    // Stacked rows 10 high give 3 and rows 7 high give 2. The label 40 high spans columns 0 to 30,
    // clear of the stack that starts at 100, so it is no part of that stack. A gap of 0 means
    // there is nothing to join, and withRowsJoined answers it with an empty picture.
    const std::vector<Case> cases{
        {"three rows of ten pixels", {{10, 10, 60, 20}, {12, 21, 58, 31}, {10, 32, 62, 42}}, 3},
        {"the median height of the stacked lines, not of a label beside them",
         {{0, 0, 30, 40}, {100, 10, 160, 17}, {102, 18, 158, 25}, {100, 26, 162, 33}},
         2},
        {"lines in no stack: nothing to join", {{10, 10, 60, 18}, {10, 28, 60, 36}, {10, 46, 60, 54}}, 0},
        {"no line", {}, 0},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(joinedRowsGap(linesAt(test.boxes)), test.gap) << test.what;
    }
}

TEST(WithRowsJoined, ClosesShortGapsBetweenInkOneAboveTheOther) {
    // A bar in three rows of 8 pixels, 2 pixels apart, then a second bar 6 pixels below the last row.
    GreyImage picture{30, 50, std::vector<std::uint8_t>(30 * 50, 20)};
    const auto fill = [&](int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = 230;
            }
        }
    };
    // The pieces cover 2 to 10, 12 to 20 and 22 to 30, bottoms excluded, so pixel rows 10, 11, 20
    // and 21 are the gaps to close; the bar at 36 leaves a gap of 6, over the limit of 2.
    for (const int top : {2, 12, 22}) {
        fill(5, top, 8, top + 8);
    }
    fill(5, 36, 8, 44);
    fill(15, 2, 25, 4);  // a bar across, beside the column
    const GreyImage joined = withRowsJoined(picture.view(), 2);
    ASSERT_EQ(joined.width, 30 + 2 * kJoinedMargin);
    ASSERT_EQ(joined.height, 50 + 2 * kJoinedMargin);
    const auto inkAt = [&](int x, int y) { return joined.view().at(x + kJoinedMargin, y + kJoinedMargin) < kWhite / 2; };
    EXPECT_TRUE(inkAt(6, 5)) << "ink stays ink, drawn dark on white";
    EXPECT_TRUE(inkAt(6, 10) && inkAt(6, 11) && inkAt(6, 20)) << "the gaps between the rows closed";
    EXPECT_FALSE(inkAt(6, 32)) << "a longer gap kept";
    EXPECT_FALSE(inkAt(3, 10)) << "no ink beside the column";
    EXPECT_FALSE(inkAt(20, 6)) << "nothing drawn below a bar with no ink under it";
    EXPECT_FALSE(withRowsJoined(picture.view(), 1).view().at(6 + kJoinedMargin, 10 + kJoinedMargin) < kWhite / 2)
        << "a gap longer than asked kept";

    const GreyImage flat{40, 40, std::vector<std::uint8_t>(40 * 40, 240)};
    EXPECT_TRUE(withRowsJoined(flat.view(), 2).pixels.empty()) << "no contrast, no ink";
    EXPECT_TRUE(withRowsJoined(picture.view(), 0).pixels.empty()) << "no gap to close";
}

TEST(Contradicts, TakesAnotherClockTimeReadBeforeFairlySurely) {
    const TextTest mayBeClockTime = [](std::string_view text) { return text.find(':') != std::string_view::npos; };
    struct Case {
        const char* what;
        std::vector<TextItem> readBefore;
        std::vector<TextItem> kept;
        bool contradicted;
    };
    // The text of the fourth case is two U+FFFD characters: it has no colon, so it is no clock
    // time and its 0.9 contradicts nothing. In the last case the match on "78:27" does not make up
    // for "1:05" at 0.7; one other time is enough. A confidence of 0.3 is too low to count.
    const std::vector<Case> cases{
        {"another time read fairly surely", {{"79:27", 0.77F}}, {{"78:27", 0.95F}}, true},
        {"the same time read before", {{"78:27", 0.6F}}, {{"78:27", 0.95F}}, false},
        {"another time read unsurely", {{"79:27", 0.3F}}, {{"78:27", 0.95F}}, false},
        {"no time read before", {{"\xEF\xBF\xBD\xEF\xBF\xBD", 0.9F}}, {{"78:27", 0.95F}}, false},
        {"nothing read before", {}, {{"78:27", 0.95F}}, false},
        {"one of two times read before is another", {{"78:27", 0.6F}, {"1:05", 0.7F}}, {{"78:27", 0.95F}}, true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(contradicts(test.readBefore, test.kept, mayBeClockTime), test.contradicted) << test.what;
    }
}

}  // namespace
}  // namespace trr::clock_text
