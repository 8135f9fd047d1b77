#include "clock_text/line_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trr::clock_text {
namespace {

/// The class a test's script writes as `c`: the alphabet's ASCII characters as themselves, ' ' a blank,
/// '?' another glyph, '#' an icon and ';' a colon marked as a semicolon.
int classOf(char c) {
    switch (c) {
        case '#':
            return kIconClass;
        case '?':
            return kOtherGlyphClass;
        case ';':
            return kSemicolonMark;
        default:
            break;
    }
    const auto found = std::find(kClassTexts.begin() + 1, kClassTexts.end(), std::string_view(&c, 1));
    if (found == kClassTexts.end()) {
        ADD_FAILURE() << "no class for " << c;
        return 0;
    }
    return static_cast<int>(found - kClassTexts.begin());
}

/// Each character of a script read over four steps, one step of blank between characters: character k
/// over steps 5k to 5k+3, all with probability `probability`.
std::vector<PathSymbol> pathOf(const std::string& script, float probability = 1) {
    std::vector<PathSymbol> path;
    for (std::size_t k = 0; k < script.size(); ++k) {
        const int first = 5 * static_cast<int>(k);
        path.push_back({classOf(script[k]), probability, first, first + 3});
    }
    return path;
}

/// A line whose input maps step s to column s of its box, which is `height` rows high from row 0; so
/// with pathOf, character k reaches over columns 5k to 5k+4 (halfway to its neighbours), centred on 5k+2.
LinePlace placeOf(int width, int height) {
    return {PixelBox{0, 0, width, height},
            InkSpan{0, static_cast<double>(width), static_cast<double>(height), 0, static_cast<double>(kWidthStep)}};
}

/// The texts of `items`, for comparing readings whole.
std::vector<std::string> textsOf(const LineReading& items) {
    std::vector<std::string> texts;
    for (const TextItem& item : items) {
        texts.push_back(item.text);
    }
    return texts;
}

/// Ink columns five a character, as pathOf lays them out: the character's columns reach from its top row
/// `top` to its lowest `lowest[k]` (-1: no ink).
std::vector<ColumnInk> columnsOf(const std::vector<int>& lowest, int top = 0) {
    std::vector<ColumnInk> columns;
    for (const int bottom : lowest) {
        columns.insert(columns.end(), 5, bottom < 0 ? ColumnInk{} : ColumnInk{top, bottom});
    }
    return columns;
}

std::string textOf(const std::vector<PathSymbol>& path) {
    const LineReading items = itemsOf(path);
    return items.size() == 1 ? items.front().text : "(" + std::to_string(items.size()) + " items)";
}

TEST(LineRules, AColonBetweenDigitsWhoseInkReachesFarEnoughBelowTheirsIsASemicolon) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<int> lowestRowOfEach;  ///< of each character's five columns; -1 for none
        std::string reads;
    };
    const std::vector<Case> cases = {
        // Baseline row 9 from the box's top: the text is 10 rows high, so a tail reaches more than 1.2 rows.
        {"2 rows below the baseline of 10-row text", "1:2", {9, 11, 9}, "1;2"},
        {"1 row below: a colon's dot", "1:2", {9, 10, 9}, "1:2"},
        {"on the baseline", "1:2", {9, 9, 9}, "1:2"},
        {"above it", "1:2", {9, 7, 9}, "1:2"},
        // 20-row text: more than 2.4 rows.
        {"3 rows below the baseline of 20-row text", "1:2", {19, 22, 19}, "1;2"},
        {"2 rows below the baseline of 20-row text", "1:2", {19, 21, 19}, "1:2"},
        // 25-row text: exactly 3 rows is not more than 0.12 of it.
        {"4 rows below the baseline of 25-row text", "1:2", {24, 28, 24}, "1;2"},
        {"3 rows below the baseline of 25-row text", "1:2", {24, 27, 24}, "1:2"},
        // The baseline is the lower of the two digits: 2 rows below the first is 1 row below the second.
        {"below the higher digit only", "1:2", {9, 11, 10}, "1:2"},
        {"below both, the lower setting the depth", "1:2", {10, 13, 9}, "1;2"},
        {"a colon without ink of its own", "1:2", {9, -1, 9}, "1:2"},
        {"digits without ink", "1:2", {-1, 12, -1}, "1:2"},
        // Only a colon between two digits is looked at.
        {"after a full stop", ".:2", {9, 12, 9}, ".:2"},
        {"before a blank", "1: ", {9, 12, -1}, "1:"},
        {"at the line's start", ":12", {12, 9, 9}, ":12"},
        {"each colon of a line on its own", "1:2:3", {9, 12, 9, 10, 9}, "1;2:3"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        InkColumns ink(columnsOf(row.lowestRowOfEach));
        const auto width = static_cast<int>(5 * row.lowestRowOfEach.size());
        std::vector<PathSymbol> path = pathOf(row.script);
        markTailedColons(placeOf(width, 30), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
}

/// The ink drawn by `rows`, '#' for ink, from row 0, the line's box ending at row `boxBottom`; blanks in
/// the rows are left out (they part the characters for the eye).
InkMask maskOf(const std::vector<std::string>& rows, int boxBottom) {
    InkMask mask{0, 0, boxBottom, static_cast<int>(rows.size()), {}};
    for (const std::string& row : rows) {
        std::string cells = row;
        std::erase(cells, ' ');
        mask.width = static_cast<int>(cells.size());
        for (const char cell : cells) {
            mask.ink.push_back(cell == '#' ? 1 : 0);
        }
    }
    return mask;
}

TEST(LineRules, AColonWhoseTwoMarksAreAlikeIsNoSemicolonThoughItReachesBelowTheDigits) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;  ///< "1:2", five columns a character; the box ends at row 8
        std::string reads;
    };
    const std::vector<Case> cases = {
        {"a bitmap font's colon of two crosses",
         {".###. ..... .###.", ".###. ..#.. .###.", ".###. .###. .###.", ".###. ..#.. .###.", ".###. ..... .###.",
          ".###. ..#.. .###.", ".###. .###. .###.", "..... ..#.. .....", "..... ..... .....", "..... ..... ....."},
         "1:2"},
        {"dots alike, the lower set low",
         {".###. ..... .###.", ".###. ..##. .###.", ".###. ..##. .###.", ".###. ..... .###.", ".###. ..... .###.",
          ".###. ..... .###.", ".###. ..##. .###.", "..... ..##. .....", "..... ..... .....", "..... ..... ....."},
         "1:2"},
        {"the lower a row taller: a dot with a tail",
         {".###. ..... .###.", ".###. ..##. .###.", ".###. ..##. .###.", ".###. ..... .###.", ".###. ..... .###.",
          ".###. ..##. .###.", ".###. ..##. .###.", "..... ..#.. .....", "..... ..... .....", "..... ..... ....."},
         "1;2"},
        {"one piece reaching below: no dots to compare",
         {".###. ..... .###.", ".###. ..##. .###.", ".###. ..##. .###.", ".###. ..##. .###.", ".###. ..##. .###.",
          ".###. ..##. .###.", ".###. ..##. .###.", "..... ..#.. .....", "..... ..... .....", "..... ..... ....."},
         "1;2"},
        {"another line's ink below the box is no mark",
         {".###. ..... .###.", ".###. ..##. .###.", ".###. ..##. .###.", ".###. ..... .###.", ".###. ..... .###.",
          ".###. ..... .###.", ".###. ..##. .###.", "..... ..##. .....", "..... ..... .....", "..... ..#.. ....."},
         "1:2"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        InkColumns ink(maskOf(row.rows, 8));
        std::vector<PathSymbol> path = pathOf("1:2");
        markTailedColons(placeOf(15, 8), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
}

TEST(LineRules, ACommaWithoutATailIsAFullStop) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> rows;  ///< rows 5 to 7; rows 0 to 4 hold the digits' ink, as row 5 does
        std::string reads;
    };
    const std::vector<Case> cases = {
        {"a bitmap font's cross", "1,2", {".###. ..#.. .###.", ".###. .###. .###.", "..... ..#.. ....."}, "1.2"},
        {"a square dot", "1,2", {".###. ..##. .###.", ".###. ..##. .###.", "..... ..... ....."}, "1.2"},
        {"a tail half a pixel left of the dot",
         "1,2",
         {".###. ..##. .###.", ".###. ..#.. .###.", "..... ..... ....."},
         "1,2"},
        {"a tail a pixel left", "1,2", {".###. ..##. .###.", ".###. .##.. .###.", "..... ..... ....."}, "1,2"},
        {"taller than wide", "1,2", {".###. ..#.. .###.", ".###. ..#.. .###.", "..... ..... ....."}, "1,2"},
        {"a tail of the ink's own", "1,2", {".###. ..##. .###.", ".###. ..##. .###.", "..... .#... ....."}, "1,2"},
        {"at the line's end", "12,", {".###. .###. ..#..", ".###. .###. .###.", "..... ..... ..#.."}, "12."},
        {"after no digit", "-,2", {"..... ..#.. .###.", ".###. .###. .###.", "..... ..#.. ....."}, "-,2"},
        {"two marks in its columns", "1,2", {".###. #.#.. .###.", ".###. ..... .###.", "..... ..... ....."}, "1,2"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::string above = row.rows.front();
        for (std::size_t x = 0; x < above.size(); ++x) {
            const char character = row.script[x / 6];
            if (above[x] == '#' && (character == ',' || character == '-')) {
                above[x] = '.';
            }
        }
        std::vector<std::string> rows(5, above);
        rows.insert(rows.end(), row.rows.begin(), row.rows.end());
        rows.push_back("..... ..... .....");
        InkColumns ink(maskOf(rows, 8));
        std::vector<PathSymbol> path = pathOf(row.script);
        markTaillessCommas(placeOf(15, 8), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
}

TEST(LineRules, TheInkIsWhatIsNotTheBackgroundAroundTheBox) {
    // Block digits 4 columns wide with a column apart, 8 rows high, in a box from (4, 4) to (28, 12): they
    // cover more of the box than its gaps do.
    struct Case {
        const char* what;
        std::uint8_t ink;
        std::uint8_t background;
        PixelBox box;
    };
    for (const Case& row :
         {Case{"dark on light", 20, 230, {4, 4, 28, 12}}, Case{"light on dark", 230, 20, {4, 4, 28, 12}}}) {
        SCOPED_TRACE(row.what);
        std::vector<std::uint8_t> pixels(32 * 16, row.background);
        for (int y = 4; y < 12; ++y) {
            for (int x = 4; x < 28; ++x) {
                pixels[static_cast<std::size_t>(y) * 32 + x] = (x - 4) % 5 < 4 ? row.ink : row.background;
            }
        }
        const InkMask mask = inkMaskOf(GreyView{pixels.data(), 32, 16}, row.box);
        EXPECT_TRUE(mask.at(0, 4) && mask.at(3, 11)) << "a digit's columns";
        EXPECT_FALSE(mask.at(4, 4) || mask.at(9, 8)) << "the gaps between them";
        EXPECT_FALSE(mask.at(0, 13)) << "the background below the box";
    }
    // A box that is the whole picture has nothing around it: the ink is the side that covers less of it.
    std::vector<std::uint8_t> pixels(10 * 10, 20);
    pixels[55] = 230;
    const InkMask whole = inkMaskOf(GreyView{pixels.data(), 10, 10}, {0, 0, 10, 10});
    EXPECT_TRUE(whole.at(5, 5));
    EXPECT_FALSE(whole.at(4, 5));
}

TEST(LineRules, ABarAsTallAsTheDigitsReadAsABlankBetweenCharactersIsAOne) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> rows;  ///< five columns a character, rows 0 to 9; the digits are 10 rows
        std::string reads;
    };
    const std::string digitsAndColon = "####. ..... ..... ####.";
    const auto rowsWith = [&](const std::string& bar, int top) {
        std::vector<std::string> rows;
        for (int y = 0; y < 10; ++y) {
            std::string row = digitsAndColon;
            if (y >= top) {
                row.replace(6, 5, bar);
            }
            if (y == 2 || y == 3 || y == 6 || y == 7) {
                row.replace(14, 2, "##");  // the colon's dots
            }
            rows.push_back(row);
        }
        return rows;
    };
    const std::vector<Case> cases = {
        {"a bar between a digit and the colon (\"0 :43\" for \"01:43\")", "0 :4", rowsWith(".##..", 0), "01:4"},
        {"a bar 4 columns wide, 0.4 of the digits", "0 :4", rowsWith(".####", 0), "01:4"},
        {"5 columns wide", "0 :4", rowsWith("#####", 0), "0 :4"},
        {"a row lower than the digits", "0 :4", rowsWith(".##..", 1), "01:4"},
        {"two rows lower", "0 :4", rowsWith(".##..", 2), "0 :4"},
        {"no ink in the blank", "0 :4", rowsWith(".....", 0), "0 :4"},
        {"between a glyph and the colon", "? :4", rowsWith(".##..", 0), "\uFFFD :4"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        InkColumns ink(maskOf(row.rows, 10));
        std::vector<PathSymbol> path = pathOf(row.script);
        markBarsReadAsBlanks(placeOf(20, 10), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
    // Bars before the first digit and after the last: "9: 9" for "19:19".
    struct Line {
        const char* what;
        std::string script;
        std::string cells;  ///< the bars' and digits' columns, every row; the colon's dots are added
        std::string reads;
    };
    const std::vector<Line> lines = {
        {"a bar before the first digit, with one read as a blank", " 0: 4", ".##.. ####. ..... ..##. ####.", "10:14"},
        // The text's own gap, from the 0's centre to the colon's, is 3 columns wide.
        {"a bar alone, 2 columns before the first digit", " 0:4", ".##.. ####. ..... ####.", "10:4"},
        {"a bar alone, 3 columns before it", " 0:4", "##... ####. ..... ####.", "10:4"},
        {"a bar alone, 4 columns before it", " 0:4", "#.... ####. ..... ####.", "0:4"},
        {"a bar alone, close, before a line without a colon", " 04", "..##. ####. ####.", "04"},
        {"a bar after the last digit, left unread", "0: 4 ", "####. ..... ..##. ####. .##..", "0: 4"},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.what);
        std::vector<std::string> rows(10, line.cells);
        if (const std::size_t at = line.script.find(':'); at != std::string::npos) {
            for (const int y : {2, 3, 6, 7}) {
                rows[static_cast<std::size_t>(y)].replace(6 * at + 2, 2, "##");
            }
        }
        const auto width = static_cast<int>(5 * line.script.size());
        InkColumns ink(maskOf(rows, 10));
        std::vector<PathSymbol> path = pathOf(line.script);
        markBarsReadAsBlanks(placeOf(width, 10), ink, path);
        EXPECT_EQ(textOf(path), line.reads);
    }
}

TEST(LineRules, ABarPassedOverBetweenTwoSureCharactersThatStandsApartAsTheyDoIsAOne) {
    struct Case {
        const char* what;
        std::string cells;  ///< every row of the 0, the bar, the colon's column and the 4; the dots are added
        float sureness;     ///< of the 0 the network read
        bool colon;         ///< whether the network read the colon
        std::string reads;
    };
    // The 0 is centred on column 2, the colon on 22, the 4 on 32: the colon and the 4 stand 6 columns apart.
    const std::vector<Case> cases = {
        {"a bar 7 and 9 columns from its neighbours", "####. ..... .##.. ..... ..... ..... ####.", 1, true, "01:4"},
        {"a bar a column from the 0, as a 0's side stands", "####. ##... ..... ..... ..... ..... ####.", 1, true,
         "0:4"},
        {"a bar 3 columns from the 0, half the colon's gap", "####. ..##. ..... ..... ..... ..... ####.", 1, true,
         "01:4"},
        {"a bar 2 columns from the 0", "####. .##.. ..... ..... ..... ..... ####.", 1, true, "0:4"},
        {"the 0 read three in four sure", "####. ..... .##.. ..... ..... ..... ####.", 0.75F, true, "01:4"},
        {"the 0 read less sure", "####. ..... .##.. ..... ..... ..... ####.", 0.74F, true, "0:4"},
        {"a line without a colon", "####. ..... .##.. ..... ..... ..... ####.", 1, false, "04"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> rows(10, row.cells);
        if (row.colon) {
            for (const int y : {2, 3, 6, 7}) {
                rows[static_cast<std::size_t>(y)].replace(24 + 2, 2, "##");  // columns 22 and 23
            }
        }
        InkColumns ink(maskOf(rows, 10));
        std::vector<PathSymbol> path = {{classOf('0'), row.sureness, 1, 2}, {classOf('4'), 1, 31, 32}};
        if (row.colon) {
            path.insert(path.begin() + 1, PathSymbol{classOf(':'), 1, 21, 22});
        }
        markBarsReadAsBlanks(placeOf(35, 10), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
}

TEST(LineRules, AGlyphOrIconBesideTheTextWhoseInkIsABarStandingAsCloseAsTheTextsCharactersIsAOne) {
    struct Line {
        const char* what;
        std::string script;
        std::string cells;  ///< every row, five columns a character; the colon's dots are added
        std::string reads;
    };
    // The 0 stands 3 columns from the colon, the widest gap between characters read side by side; a 1 may
    // stand 4.5 columns off.
    const std::vector<Line> lines = {
        {"a bar 2 columns after the 4", "0:4?", "####. ..... ####. .##..", "0:41"},
        {"4 columns after it", "0:4?", "####. ..... ####. ...#.", "0:41"},
        {"5 columns after it", "0:4?", "####. ..... ####. ....#", "0:4\uFFFD"},
        {"read as an icon", "0:4#", "####. ..... ####. .##..", "0:41"},
        {"a bar 4 columns wide", "0:4?", "####. ..... ####. .####", "0:41"},
        {"5 columns wide", "0:4?", "####. ..... ####. #####", "0:4\uFFFD"},
        {"two pieces", "0:4?", "####. ..... ####. .#.#.", "0:4\uFFFD"},
        {"before the text", "?0:4", "...#. ####. ..... ####.", "10:4"},
        {"after a blank, 3 columns off", "0:4 ?", "####. ..... ####. ..#.. .....", "0:4 1"},
        {"after a blank, 7 columns off", "0:4 ?", "####. ..... ####. ..... .#...", "0:4 \uFFFD"},
        {"between two glyphs", "0:4??", "####. ..... ####. .#... .#...", "0:4\uFFFD\uFFFD"},
        {"in a line without a colon", "04?", "####. ####. .##..", "04\uFFFD"},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.what);
        std::vector<std::string> rows(10, line.cells);
        if (const std::size_t at = line.script.find(':'); at != std::string::npos) {
            for (const int y : {2, 3, 6, 7}) {
                rows[static_cast<std::size_t>(y)].replace(6 * at + 2, 2, "##");
            }
        }
        InkColumns ink(maskOf(rows, 10));
        std::vector<PathSymbol> path = pathOf(line.script);
        markBarGlyphsAsOnes(placeOf(static_cast<int>(5 * line.script.size()), 10), ink, path);
        EXPECT_EQ(textOf(path), line.reads);
    }
}

TEST(LineRules, ABarInAFractionDrawnSmallerStandsAsTheFractionDoes) {
    // "0:4.4?": the 0 and the first 4 reach all ten rows; the fraction, from the full stop on, is the line's
    // smaller end, its 4 rows 5 to 9 only. A glyph read after it whose ink is one bar is its 1 when it stands
    // as the fraction does. Without a smaller end, the bar stands as all the digits do.
    struct Case {
        const char* what;
        int barTop;
        bool smallerEnd;
        std::string reads;
    };
    const std::vector<Case> cases = {
        {"a bar as high as the fraction's 4", 5, true, "0:4.41"},
        {"a bar lower than the fraction's 4", 7, true, "0:4.4\uFFFD"},
        {"a low bar in a line of one size", 5, false, "0:4.4\uFFFD"},
        {"a bar as high as its digits", 0, false, "0:4.41"},
    };
    // The 0, the colon's dots, the 4 and the full stop; then the fraction's 4 (rows 5 to 9) and a bar from
    // `barTop` down, in the fifth and sixth characters' columns in either order.
    const auto fraction = [](int fourAt, int barAt, int barTop) {
        std::vector<std::string> rows(10, "####. ..... ####. ..... ..... .....");
        for (const int y : {2, 3, 6, 7}) {
            rows[static_cast<std::size_t>(y)].replace(6 + 2, 2, "##");
        }
        for (const int y : {8, 9}) {
            rows[static_cast<std::size_t>(y)].replace(18 + 2, 2, "##");  // the full stop
        }
        for (int y = 5; y < 10; ++y) {
            rows[static_cast<std::size_t>(y)].replace(fourAt, 4, "####");
        }
        for (int y = barTop; y < 10; ++y) {
            rows[static_cast<std::size_t>(y)].replace(barAt + 1, 2, "##");
        }
        return InkColumns(maskOf(rows, 10));
    };
    const auto placeFor = [](bool smallerEnd) {
        LinePlace place = placeOf(30, 10);
        if (smallerEnd) {
            place.ink.smallerStart = 15.0 * kWidthStep;  // column 15 on, mapped as the rest
            place.ink.smallerCropLeft = 15;
            place.ink.smallerScale = kWidthStep;
        }
        return place;
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        InkColumns ink = fraction(24, 30, row.barTop);
        std::vector<PathSymbol> path = pathOf("0:4.4?");
        markBarGlyphsAsOnes(placeFor(row.smallerEnd), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
    // "0:4. 4": the fraction's 1 read as a blank between the full stop and the fraction's 4.
    const std::vector<Case> blanks = {
        {"a bar as high as the fraction's 4", 5, true, "0:4.14"},
        {"a bar lower than the fraction's 4", 7, true, "0:4. 4"},
        {"a low bar in a line of one size", 5, false, "0:4. 4"},
    };
    for (const Case& row : blanks) {
        SCOPED_TRACE(std::string("read as a blank: ") + row.what);
        InkColumns ink = fraction(30, 24, row.barTop);
        std::vector<PathSymbol> path = pathOf("0:4. 4");
        markBarsReadAsBlanks(placeFor(row.smallerEnd), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
}

TEST(LineRules, ADotOnTheBaselinePassedOverBetweenTwoSureDigitsAfterTheColonIsAFullStop) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<int> dotRows;  ///< of the dot in columns 15 and 16, between the 4 and the 5
        float sureness;            ///< of the 4 the network read
        std::string reads;
    };
    const std::vector<Case> cases = {
        {"a dot two rows high on the baseline", "0:45", {8, 9}, 1, "0:4.5"},
        {"three rows high, 0.3 of the digits", "0:45", {7, 8, 9}, 1, "0:45"},
        {"a row above the baseline", "0:45", {7, 8}, 1, "0:4.5"},
        {"two rows above it", "0:45", {6, 7}, 1, "0:45"},
        {"the 4 read three in four sure", "0:45", {8, 9}, 0.75F, "0:4.5"},
        {"the 4 read less sure", "0:45", {8, 9}, 0.74F, "0:45"},
        {"before the colon", "04:5", {8, 9}, 1, "04:5"},
        {"a line reading a stop already", "0:45.", {8, 9}, 1, "0:45."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The 0, the colon's column, the 4 and the 5, then columns without ink; the 5 keeps a column's gap
        // from the dot.
        std::vector<std::string> rows(10, "####. ..... ###.. ...## .....");
        for (const int y : {2, 3, 6, 7}) {
            rows[static_cast<std::size_t>(y)].replace(6 + 2, 2, "##");
        }
        for (const int y : row.dotRows) {
            rows[static_cast<std::size_t>(y)].replace(18, 2, "##");
        }
        InkColumns ink(maskOf(rows, 10));
        std::vector<PathSymbol> path = pathOf(row.script);
        path[2].probability = row.sureness;
        markPassedOverStops(placeOf(25, 10), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
}

/// The columns drawn by `ink`, '#' for a column with ink from row 0 to 9, '.' for one without; blanks in it
/// are left out (they part the characters for the eye).
std::vector<ColumnInk> columnsDrawn(const std::string& ink) {
    std::vector<ColumnInk> columns;
    for (const char cell : ink) {
        if (cell != ' ') {
            columns.push_back(cell == '#' ? ColumnInk{0, 9} : ColumnInk{});
        }
    }
    return columns;
}

TEST(LineRules, AColonWhoseLowerMarkEndsInATailLeftBelowTheBaselineIsASemicolon) {
    struct Case {
        const char* what;
        std::vector<std::string> lowerMark;  ///< rows 16 to 21 of the colon's five columns
        std::string reads;
    };
    // Digits 20 rows high (rows 0 to 19): a tail of a pixel or two is too short to be one by its depth alone
    // (kSemicolonDepth), as a bitmap font's semicolon at that size is.
    const std::vector<Case> cases = {
        {"a tail a row below, running left", {"..##.", "..##.", "..##.", "..##.", ".##..", "....."}, "1;2"},
        {"a dot a row below, as round as before", {"..##.", "..##.", "..##.", "..##.", "..##.", "....."}, "1:2"},
        {"leaning left on the baseline", {"...#.", "...#.", "..##.", "..#..", ".....", "....."}, "1:2"},
        {"a tail running right", {"..##.", "..##.", "..##.", "..##.", "...##", "....."}, "1:2"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> rows;
        for (std::size_t y = 0; y < 22; ++y) {
            const std::string digit = y < 20 ? ".###." : ".....";
            std::string colon = y >= 4 && y < 7 ? "..##." : ".....";
            if (y >= 16) {
                colon = row.lowerMark[y - 16];
            }
            rows.push_back(digit + colon + digit);
        }
        InkColumns ink(maskOf(rows, 20));
        std::vector<PathSymbol> path = pathOf("1:2");
        markTailedColons(placeOf(15, 20), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
}

TEST(LineRules, AStopWhoseMarkHasATailBelowTheBaselineIsAComma) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> mark;  ///< rows 4 to 7 of the middle character's columns
        std::string reads;
    };
    // The digits' ink reaches from row 0 to row 5, their baseline.
    const std::vector<Case> cases = {
        {"a tail running down and left", "1.2", {"..##.", "..##.", ".#...", "....."}, "1,2"},
        {"a tail of two rows", "1.2", {"...#.", "..##.", "..#..", ".#..."}, "1,2"},
        {"a dot on the baseline", "1.2", {"..##.", "..##.", ".....", "....."}, "1.2"},
        {"a mark leaning left that ends on the baseline", "1.2", {"...#.", "..#..", ".....", "....."}, "1.2"},
        {"a dot reaching below it, as round as before", "1.2", {"..##.", "..##.", "..##.", "....."}, "1.2"},
        {"a tail running right", "1.2", {"..##.", "..##.", "....#", "....."}, "1.2"},
        {"two marks in its columns", "1.2", {"#.##.", "..##.", ".#...", "....."}, "1.2"},
        {"a full stop after the digits", "12.", {"..##.", "..##.", ".#...", "....."}, "12."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::size_t markAt = row.script.find('.');
        std::vector<std::string> rows;
        for (std::size_t y = 0; y < 8; ++y) {
            std::string cells;
            for (std::size_t k = 0; k < row.script.size(); ++k) {
                if (k == markAt) {
                    cells += y >= 4 ? row.mark[y - 4] : ".....";
                } else {
                    cells += y <= 5 ? ".###." : ".....";
                }
            }
            rows.push_back(cells);
        }
        InkColumns ink(maskOf(rows, 8));
        std::vector<PathSymbol> path = pathOf(row.script);
        markTailedStops(placeOf(5 * static_cast<int>(row.script.size()), 8), ink, path);
        EXPECT_EQ(textOf(path), row.reads);
    }
}

TEST(LineRules, ALetterOInAClocksLeadIsTheZeroItIs) {
    struct Case {
        std::string script;
        std::string reads;
    };
    const std::vector<Case> cases = {
        {"O:20.6", "0:20.6"},
        {"O0:45", "00:45"},
        {"1OO:05", "100:05"},
        {"-O5:12", "-05:12"},
        // Only the one to three characters just before a colon with two digits after it.
        {"OOOO:12", "O000:12"},
        {"12:O5", "12:O5"},
        {"O:5", "O:5"},
        {"O?:12", "O\uFFFD:12"},
        {"O 12:34", "O 12:34"},
    };
    for (const Case& row : cases) {
        std::vector<PathSymbol> path = pathOf(row.script);
        readLettersOInClockLeadsAsZeros(path);
        std::string text;
        for (const TextItem& item : itemsOf(path)) {
            text += (text.empty() ? "" : " ") + item.text;
        }
        EXPECT_EQ(text, row.reads) << row.script;
    }
    std::vector<PathSymbol> fullwidth = pathOf("O:20");
    fullwidth[0].symbolClass = kLetterOClass + 1;
    readLettersOInClockLeadsAsZeros(fullwidth);
    EXPECT_EQ(fullwidth[0].symbolClass, kDigit0Class);
}

TEST(LineRules, ASignIsJoinedToItsDigitWhenItStandsNoFurtherOffThanTheTextsOwnCharacters) {
    struct Case {
        const char* what;
        std::string script;
        std::string ink;  ///< '#' for a column with ink, five a character; blanks in it are left out
        std::string reads;
    };
    // "1", ":" and "5" in the middle of their five columns: the text's own gaps are 4 columns wide.
    const std::vector<Case> cases = {
        {"a long minus 4 columns off", "- 1:5", "##### ###.. ..#.. ..#.. ..#..", "-1:5"},
        {"5 columns off: a dash of its own", "- 1:5", "##### ##... ..#.. ..#.. ..#..", "- 1:5"},
        {"read without a blank already", "-1:5", "##### ..#.. ..#.. ..#..", "-1:5"},
        {"after an icon", "# - 1:5", "####. ..... ##### ###.. ..#.. ..#.. ..#..", "-1:5"},
        {"not at the start", "1 - 2:3", "..#.. ..... ##### ###.. ..#.. ..#.. ..#..", "1 - 2:3"},
        {"a digit alone after it", "- 5", "##### ###.. ..#..", "- 5"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<ColumnInk> columns = columnsDrawn(row.ink);
        ASSERT_EQ(columns.size(), 5 * row.script.size());
        const auto width = static_cast<int>(columns.size());
        InkColumns ink(std::move(columns));
        std::vector<PathSymbol> path = pathOf(row.script);
        joinSignsToTheirDigits(placeOf(width, 10), ink, path);
        std::string text;
        for (const TextItem& item : itemsOf(path)) {
            text += item.text;
        }
        EXPECT_EQ(text, row.reads);
    }
}

/// A line drawn by `layout`, one character a column, ten rows high: '#' a column of a digit (all rows), '-'
/// one of a dash (rows 4 and 5), ':' one of a colon (rows 2, 3, 6 and 7), '.' a column without ink. Blanks
/// part it into cells, and the path reads cell k as `classes[k]`, at the middle of its ink (of the cell
/// when it has none).
struct DrawnLine {
    InkMask mask;
    std::vector<PathSymbol> path;
};

DrawnLine lineDrawn(const std::string& layout, const std::vector<int>& classes) {
    DrawnLine line{InkMask{0, 0, 10, 10, {}}, {}};
    std::string columns;
    std::vector<int> middles;
    std::size_t start = 0;
    while (start < layout.size()) {
        const std::size_t end = std::min(layout.find(' ', start), layout.size());
        const std::string cell = layout.substr(start, end - start);
        const std::size_t first = cell.find_first_not_of('.');
        const std::size_t last = cell.find_last_not_of('.');
        const double middle = first == std::string::npos ? (cell.size() - 1) / 2.0 : (first + last) / 2.0;
        middles.push_back(static_cast<int>(columns.size() + middle));
        columns += cell;
        start = end + 1;
    }
    line.mask.width = static_cast<int>(columns.size());
    for (int y = 0; y < 10; ++y) {
        for (const char column : columns) {
            const bool ink = column == '#' || (column == '-' && (y == 4 || y == 5)) ||
                             (column == ':' && (y == 2 || y == 3 || y == 6 || y == 7));
            line.mask.ink.push_back(ink ? 1 : 0);
        }
    }
    EXPECT_EQ(middles.size(), classes.size());
    for (std::size_t k = 0; k < middles.size() && k < classes.size(); ++k) {
        line.path.push_back({classes[k], 1, middles[k], middles[k]});
    }
    return line;
}

TEST(LineRules, ASignAsLongAsADigitBeforeMonospacedDigitsReadsAsTheHyphenMinus) {
    constexpr int kMinus = kSignClass + 1;
    constexpr int kEnDash = kSignClass + 2;
    constexpr int k1 = kDigit0Class + 1;
    constexpr int k2 = kDigit0Class + 2;
    constexpr int k3 = kDigit0Class + 3;
    constexpr int k4 = kDigit0Class + 4;
    struct Case {
        const char* what;
        std::string layout;  ///< see lineDrawn; digits 5 columns wide, 7 apart
        std::vector<int> classes;
        int signReads;  ///< the class the first sign reads as
    };
    // Monospaced: every glyph in a cell of 7 columns, the colon's too. Proportional: the colon's cell is 3.
    const std::vector<Case> cases = {
        {"a minus sign as long as a digit", ".-----. .#####. .#####. ...:... .#####. .#####.",
         {kMinus, k2, k3, kColonClass, k3, k4}, kSignClass},
        {"an en dash as long as a digit", ".-----. .#####. ...:... .#####. .#####.",
         {kEnDash, k2, kColonClass, k3, k4}, kSignClass},
        {"four fifths of a digit", ".----.. .#####. ...:... .#####. .#####.",
         {kMinus, k2, kColonClass, k3, k4}, kSignClass},
        {"three fifths: a minus sign drawn short", "..---.. .#####. ...:... .#####. .#####.",
         {kMinus, k2, kColonClass, k3, k4}, kMinus},
        {"proportional digits", ".-----. .#####. .:. .#####. .#####.", {kMinus, k2, kColonClass, k3, k4}, kMinus},
        {"no clock's fields after it", ".-----. .#####. .#####.", {kMinus, k2, k3}, kMinus},
        {"a bar as high as the digits", "...#... .#####. ...:... .#####. .#####.",
         {kMinus, k2, kColonClass, k3, k4}, kMinus},
        // 1s are narrower than the other digits in every font: as wide as the others, the sign would be long.
        {"measured against the digits other than 1s", "..---.. ...#... ...#... ...:... ...#... .#####.",
         {kMinus, k1, k1, kColonClass, k1, k4}, kMinus},
        {"the sign of a second clock", ".#####. ...:... .#####. .#####. ....... .-----. .#####. ...:... .#####. .#####.",
         {k1, kColonClass, k2, k3, kSpaceClass, kMinus, k4, kColonClass, k3, k2}, kSignClass},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        DrawnLine line = lineDrawn(row.layout, row.classes);
        const int width = line.mask.width;
        InkColumns ink(std::move(line.mask));
        readLongSignsOfMonospacedTextAsHyphens(placeOf(width, 10), ink, line.path);
        const auto sign = std::find_if(line.path.begin(), line.path.end(), [](const PathSymbol& symbol) {
            return symbol.symbolClass >= kSignClass && symbol.symbolClass < kSignClass + 3;
        });
        ASSERT_NE(sign, line.path.end());
        EXPECT_EQ(sign->symbolClass, row.signReads);
    }
}

TEST(LineRules, BlanksInAClockAreTakenAwayWhenNoWiderThanTheGapsBetweenItsOtherCharacters) {
    struct Case {
        const char* what;
        std::string script;
        std::string ink;  ///< '#' for a column with ink, five a character; blanks in it are left out
        std::string reads;
    };
    // The text's characters read without a blank ("5:" and ":0") stand 4 columns apart, and the text is 10
    // high: a blank may stand one column more apart, as glyphs of other shapes do at the same spacing.
    const std::vector<Case> cases = {
        {"blanks 4 columns wide", "5 5:0 1", "..### ....# ###.. ..#.. ..### ....# ###..", "55:01"},
        {"one blank 5 columns wide", "5 5:0 1", "..### ..... ###.. ..#.. ..### ....# ###..", "55:01"},
        {"one blank 6 columns wide: a word space", "5 5:0 1", "..### ..... .###. ..#.. ..### ....# ###..", "5 5:0 1"},
        {"ink left unread in a blank", "5 5:0 1", "..### ..#.. ###.. ..#.. ..### ....# ###..", "5 5:0 1"},
        {"a blank beside the colon", "57 :5", "..### ..### ....# ###.. ..#..", "57:5"},
        {"two times", "1:2 3:4", "..#.. ..#.. ..### ....# ###.. ..#.. ..#..", "1:2 3:4"},
        {"no two characters read together", "5 5", "..### ....# ###..", "5 5"},
        {"the text after an icon", "# 5 5:0", "####. ..... ..### ....# ###.. ..#.. ..#..", "55:0"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<ColumnInk> columns = columnsDrawn(row.ink);
        ASSERT_EQ(columns.size(), 5 * row.script.size());
        const auto width = static_cast<int>(columns.size());
        InkColumns ink(std::move(columns));
        std::vector<PathSymbol> path = pathOf(row.script);
        joinWidelySpacedCharacters(placeOf(width, 10), ink, path);
        const std::vector<std::string> texts = textsOf(itemsOf(path));
        EXPECT_EQ(texts.empty() ? "" : texts.back(), row.reads);
    }
}

TEST(LineRules, TheInkIsLookedAtOnlyForAColonBetweenDigitsOrAnIconOrLoneGlyphBesideText) {
    const auto applyRules = [](const std::string& script, int& finds) {
        InkColumns ink([&] {
            ++finds;
            return InkMask::filling(std::vector<ColumnInk>(25, ColumnInk{0, 9}), 0, 10);
        });
        std::vector<PathSymbol> path = pathOf(script);
        markTailedColons(placeOf(25, 10), ink, path);
        markGlyphsStandingForIcons(placeOf(25, 10), ink, path);
        markGapsBesideIcons(placeOf(25, 10), ink, path);
    };
    for (const std::string script : {"1234", "12.5", "# 4", "##", "-3", "1??", "? ?", "1?2"}) {
        int finds = 0;
        applyRules(script, finds);
        EXPECT_EQ(finds, 0) << script;
    }
    for (const std::string script : {"1:2#", "? 12", "12 ?"}) {
        int finds = 0;
        applyRules(script, finds);
        EXPECT_EQ(finds, 1) << script << ": found once, shared by the rules";
    }
}

TEST(LineRules, AGapOfAtLeastThreeTenthsOfTheLineHeightPartsAnIconFromTheText) {
    struct Case {
        const char* what;
        std::string script;
        int boxHeight;
        int gapStart;  ///< columns gapStart to gapStart + gap - 1 hold no ink, every other column does
        int gap;
        std::vector<std::string> items;
    };
    // "#4": the icon centred on column 2, the 4 on column 7; "4#" the other way round.
    const std::vector<Case> cases = {
        {"no gap: the icon stays in the text as a glyph", "#4", 10, 3, 0, {"\uFFFD4"}},
        {"2 columns at height 10, under 0.3 of it", "#4", 10, 3, 2, {"\uFFFD4"}},
        {"3 columns at height 10", "#4", 10, 3, 3, {"4"}},
        {"5 columns at height 10", "#4", 10, 2, 5, {"4"}},
        {"5 columns at height 20, under 6", "#4", 20, 2, 5, {"\uFFFD4"}},
        {"the icon after the text", "4#", 10, 3, 3, {"4"}},
        // Only the columns from the icon's centre to the character's count.
        {"3 columns past the character's centre", "#4", 10, 7, 3, {"\uFFFD4"}},
        {"3 columns reaching 1 into the span", "#4", 10, 6, 3, {"\uFFFD4"}},
        {"a blank read already parts the line", "# 4", 10, 0, 0, {"4"}},
        {"two icons side by side are no icon beside text", "##", 10, 3, 5, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const int width = 5 * static_cast<int>(row.script.size());
        std::vector<ColumnInk> columns(static_cast<std::size_t>(width), ColumnInk{0, 9});
        for (int x = row.gapStart; x < row.gapStart + row.gap; ++x) {
            columns[static_cast<std::size_t>(x)] = ColumnInk{};
        }
        InkColumns ink(std::move(columns));
        std::vector<PathSymbol> path = pathOf(row.script);
        markGapsBesideIcons(placeOf(width, row.boxHeight), ink, path);
        EXPECT_EQ(textsOf(itemsOf(path)), row.items);
    }
}

TEST(LineRules, ALoneGlyphBesideTextStandsForAnIconUnlessItsInkIsACharactersOfThatText) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<ColumnInk> inkOfEach;  ///< of each character's five columns
        std::vector<std::string> items;
    };
    // The digits reach from row 0 to row 9: 10 rows; a blank's columns hold no ink.
    const ColumnInk digit{0, 9};
    const ColumnInk none{};
    const std::vector<Case> cases = {
        {"before the text, lower than the digits (a clock face)",
         "? 4:02",
         {{3, 9}, none, digit, digit, digit, digit},
         {"4:02"}},
        {"before it, reaching below them (a pause sign)",
         "? 4:02",
         {{2, 11}, none, digit, digit, digit, digit},
         {"4:02"}},
        {"before it, as high as the digits: a digit misread",
         "? 4:02",
         {digit, none, digit, digit, digit, digit},
         {"\uFFFD 4:02"}},
        {"before it, a row off each way is standing as they do",
         "? 4:02",
         {{1, 10}, none, digit, digit, digit, digit},
         {"\uFFFD 4:02"}},
        {"before it, two rows off", "? 4:02", {{2, 10}, none, digit, digit, digit, digit}, {"4:02"}},
        {"after the text, a bar", "4:02 ?", {digit, digit, digit, digit, none, {5, 7}}, {"4:02"}},
        {"after it, 4 rows of 10", "4:02 ?", {digit, digit, digit, digit, none, {6, 9}}, {"4:02"}},
        {"after it, 5 rows: a letter's height (\"5:29a\")",
         "4:02 ?",
         {digit, digit, digit, digit, none, {5, 9}},
         {"4:02 \uFFFD"}},
        {"after it, a capital", "4:02 ?", {digit, digit, digit, digit, none, digit}, {"4:02 \uFFFD"}},
        {"a word of two glyphs", "4:02 ??", {digit, digit, digit, digit, none, {5, 7}, {5, 7}}, {"4:02 \uFFFD\uFFFD"}},
        {"a word read with a blank inside",
         "? ? 4:02",
         {{3, 9}, none, {3, 9}, none, digit, digit, digit, digit},
         {"\uFFFD \uFFFD 4:02"}},
        {"between two texts, with blanks: a separator (\"1:35 / 1:47\")",
         "1:00 ? 2:30",
         {digit, digit, digit, digit, none, {0, 11}, none, digit, digit, digit, digit},
         {"1:00", "2:30"}},
        {"between two texts, as high as their digits",
         "1:00 ? 2:30",
         {digit, digit, digit, digit, none, {1, 9}, none, digit, digit, digit, digit},
         {"1:00 \uFFFD 2:30"}},
        {"between two texts, a blank on one side only",
         "1:00 ?2:30",
         {digit, digit, digit, digit, none, {5, 7}, digit, digit, digit, digit},
         {"1:00 \uFFFD2:30"}},
        {"beside an icon, before the text",
         "# ? 4:02",
         {{0, 9}, none, {3, 9}, none, digit, digit, digit, digit},
         {"4:02"}},
        {"alone: no text", "?", {{3, 9}}, {"\uFFFD"}},
        {"without ink of its own", "? 4:02", {none, none, digit, digit, digit, digit}, {"\uFFFD 4:02"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(row.inkOfEach.size(), row.script.size());
        std::vector<ColumnInk> columns;
        for (const ColumnInk& inkOfCharacter : row.inkOfEach) {
            columns.insert(columns.end(), 5, inkOfCharacter);
        }
        const auto width = static_cast<int>(columns.size());
        InkColumns ink(std::move(columns));
        std::vector<PathSymbol> path = pathOf(row.script);
        markGlyphsStandingForIcons(placeOf(width, 12), ink, path);
        EXPECT_EQ(textsOf(itemsOf(path)), row.items);
    }
}

TEST(LineRules, ASeparatorStandingAsTheDigitsDoPartsTwoTimesOrEndsOneWhenItLeansAsASlash) {
    // Each character five columns, ten rows; the digits and colons fill their columns, blanks hold no ink,
    // and the glyph '?' is drawn by `separator`, one five-column row each.
    const auto rowsOf = [](const std::string& script, const std::vector<std::string>& separator) {
        std::vector<std::string> rows(10);
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (const char c : script) {
                rows[y] += c == ' ' ? "....." : c == '?' ? separator[y] : "#####";
            }
        }
        return rows;
    };
    const std::vector<std::string> slash = {"....#", "....#", "...#.", "...#.", "..#..",
                                            "..#..", ".#...", ".#...", "#....", "#...."};
    const std::vector<std::string> bar(10, "..#..");
    const std::vector<std::string> seven = {"#####", "....#", "...#.", "...#.", "..#..",
                                            "..#..", "..#..", "..#..", "..#..", "..#.."};
    const std::vector<std::string> backslash = {"#....", "#....", ".#...", ".#...", "..#..",
                                                "..#..", "...#.", "...#.", "....#", "....#"};
    // drawn in outline only, as outlined text loses the slash's own stroke in its outline
    const std::vector<std::string> outlinedSlash = {"..###", "..#.#", ".#.#.", ".#.#.", ".#.#.",
                                                    "#.#..", "#.#..", "#.#..", "#.#..", "###.."};
    // leaning as a slash does, with a bar that spans it (a slanted letter's bar or bowl)
    const std::vector<std::string> barred = {"....#", "....#", "...#.", "...#.", "#####",
                                             "#####", ".#...", ".#...", "#....", "#...."};
    struct Case {
        const char* what;
        std::string script;
        const std::vector<std::string>& separator;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"a slash between two times (\"5:02 / 7:27\")", "1:00 ? 2:30", slash, {"1:00", "2:30"}},
        {"a bar: a digit misread, maybe", "1:00 ? 2:30", bar, {"1:00 \uFFFD 2:30"}},
        {"a 7, whose bar spans its top", "1:00 ? 2:30", seven, {"1:00 \uFFFD 2:30"}},
        {"leaning the other way", "1:00 ? 2:30", backslash, {"1:00 \uFFFD 2:30"}},
        {"a slash after a text of no time's fields (\"8:0 / 33:47\")", "1:0 ? 2:30", slash, {"1:0 \uFFFD 2:30"}},
        {"a slash before one", "1:00 ? 30", slash, {"1:00 \uFFFD 30"}},
        {"a slash after a time, the second beyond the edge (\"3:41 /\")", "1:00 ?", slash, {"1:00"}},
        {"one drawn in outline", "1:00 ?", outlinedSlash, {"1:00"}},
        {"a glyph with a bar across it", "1:00 ?", barred, {"1:00 \uFFFD"}},
        {"a bar after a time", "1:00 ?", bar, {"1:00 \uFFFD"}},
        {"a slash glued to the time", "1:00?", slash, {"1:00\uFFFD"}},
        {"a slash after a text of no time's fields", "1:0 ?", slash, {"1:0 \uFFFD"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const auto width = static_cast<int>(5 * row.script.size());
        InkColumns ink(maskOf(rowsOf(row.script, row.separator), 10));
        std::vector<PathSymbol> path = pathOf(row.script);
        markGlyphsStandingForIcons(placeOf(width, 10), ink, path);
        EXPECT_EQ(textsOf(itemsOf(path)), row.items);
    }
}

TEST(LineRules, AWordOfTwoOrMoreGlyphsBeforeTheTextWithABlankBetweenPartsFromIt) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"a label of two glyphs (\"elapsed 13:06\")", "?? 4:02", {"4:02"}},
        {"one glyph may be a digit misread", "? 4:02", {"\uFFFD 4:02"}},
        {"two words of one glyph each", "? ? 4:02", {"4:02"}},
        {"a label ending in a colon (\"Length: 77:03\")", "??: 4:02", {"4:02"}},
        {"a colon inside the word is text", "?:? 4:02", {"\uFFFD:\uFFFD 4:02"}},
        {"glued to the text (\"#12:34\")", "??4:02", {"\uFFFD\uFFFD4:02"}},
        {"after an icon", "# ?? 4:02", {"4:02"}},
        {"a word after the text stays in it (\"12:34 PM\")", "?? 4:02 ??", {"4:02 \uFFFD\uFFFD"}},
        {"words after text are no label", "1 ?? 4:02", {"1 \uFFFD\uFFFD 4:02"}},
        {"glyphs and no text", "?? ?", {"\uFFFD\uFFFD \uFFFD"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<PathSymbol> path = pathOf(row.script);
        markWordsBeforeText(path);
        EXPECT_EQ(textsOf(itemsOf(path)), row.items);
    }
}

TEST(LineRules, AWordThePicturesEdgeCutsPartsFromTheTextBesideIt) {
    struct Case {
        const char* what;
        std::string script;
        CutEnds cut;
        std::vector<std::string> items;
    };
    const CutEnds start{true, false};
    const CutEnds end{false, true};
    const CutEnds both{true, true};
    const std::vector<Case> cases = {
        {"cut at the end (\"56:47.16 m\")", "4:02 ?", end, {"4:02"}},
        {"cut at the start (\"ed 09:58\")", "? 4:02", start, {"4:02"}},
        {"a word of two glyphs cut", "4:02 ??", end, {"4:02"}},
        {"cut at both ends", "? 4:02 ?", both, {"4:02"}},
        {"the edge that cuts the other end leaves it", "4:02 ?", start, {"4:02 \uFFFD"}},
        {"a word the edge leaves whole stays (\"12:34 PM\")", "4:02 ??", {}, {"4:02 \uFFFD\uFFFD"}},
        {"glued to the text, no word of its own", "4:02?", end, {"4:02\uFFFD"}},
        {"a digit in the cut word keeps it text", "4:02 ?1", end, {"4:02 \uFFFD1"}},
        {"glyphs without text beside them", "?? ?", both, {"\uFFFD\uFFFD \uFFFD"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<PathSymbol> path = pathOf(row.script);
        markWordsCutByTheEdge(row.cut, path);
        EXPECT_EQ(textsOf(itemsOf(path)), row.items);
    }
}

TEST(LineRules, ALineIsCutWhereItsInkReachesThePicturesFirstOrLastColumn) {
    const int width = 40;
    EXPECT_EQ(cutEndsOf(PixelBox{0, 2, 20, 9}, width), (CutEnds{true, false}));
    EXPECT_EQ(cutEndsOf(PixelBox{1, 2, 40, 9}, width), (CutEnds{false, true}));
    EXPECT_EQ(cutEndsOf(PixelBox{0, 2, 40, 9}, width), (CutEnds{true, true}));
    EXPECT_EQ(cutEndsOf(PixelBox{1, 2, 39, 9}, width), (CutEnds{false, false}));
}

TEST(LineRules, AGlyphThatStandsForAnIconIsPartedByAGapAsAnIconIs) {
    // "?4:02" read without a blank: a clock face 6 rows high, then a gap of 3 columns of a 10-row line.
    std::vector<ColumnInk> columns(25, ColumnInk{0, 9});
    for (int x = 0; x < 5; ++x) {
        columns[static_cast<std::size_t>(x)] = ColumnInk{3, 8};
    }
    for (int x = 3; x < 6; ++x) {
        columns[static_cast<std::size_t>(x)] = ColumnInk{};
    }
    InkColumns ink(std::move(columns));
    std::vector<PathSymbol> path = pathOf("?4:02");
    markGlyphsStandingForIcons(placeOf(25, 10), ink, path);
    markGapsBesideIcons(placeOf(25, 10), ink, path);
    EXPECT_EQ(textsOf(itemsOf(path)), std::vector<std::string>{"4:02"});
}

TEST(LineRules, InkMoreThanEightTenthsOfItsHeightFromTheFirstOrLastSymbolIsUnread) {
    // Ink from input column 10 to 98, 20 high: at most 16 columns may lie before the first symbol's centre
    // (4 * step + 2) or after the last one's.
    const InkSpan ink{10, 98, 20, 0, 1};
    struct Case {
        const char* what;
        int firstStep;
        int lastStep;
        bool unreadAtStart;
        bool unreadAtEnd;
    };
    const std::vector<Case> cases = {
        {"both ends read", 2, 22, false, false},      {"16 columns before the first symbol", 6, 22, false, false},
        {"20 columns before it", 7, 22, true, false}, {"16 columns after the last symbol", 2, 20, false, false},
        {"20 columns after it", 2, 19, false, true},  {"both", 7, 19, true, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::vector<PathSymbol> path{{1, 1, row.firstStep, row.firstStep}, {2, 1, row.lastStep, row.lastStep}};
        const UnreadInk unread = unreadInk(path, ink);
        EXPECT_EQ(unread.atStart, row.unreadAtStart);
        EXPECT_EQ(unread.atEnd, row.unreadAtEnd);
    }
    const UnreadInk ofNothing = unreadInk({}, ink);
    EXPECT_FALSE(ofNothing.atStart || ofNothing.atEnd) << "a line read as nothing leaves nothing unread";
}

TEST(LineRules, ALineReadWithAColonIsReadAgainWithAWideMarginWhereInkWentUnread) {
    struct Case {
        const char* what;
        std::string script;
        UnreadInk unread;
        std::optional<std::pair<double, double>> margins;
    };
    const std::vector<Case> cases = {
        {"unread at the start", "12:34", {true, false}, std::pair{kWideMargin, kHorizontalMargin}},
        {"unread at the end", "12:34", {false, true}, std::pair{kHorizontalMargin, kWideMargin}},
        {"unread at both", "2:34", {true, true}, std::pair{kWideMargin, kWideMargin}},
        {"nothing unread", "12:34", {false, false}, std::nullopt},
        {"no colon: it cannot become a clock time", "1234", {true, true}, std::nullopt},
        {"a full stop is no colon", "12.34", {false, true}, std::nullopt},
        {"nothing read", "", {true, true}, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::optional<Margins> margins = marginsToReadAgain(pathOf(row.script), row.unread);
        ASSERT_EQ(margins.has_value(), row.margins.has_value());
        if (margins) {
            EXPECT_EQ(margins->left, row.margins->first);
            EXPECT_EQ(margins->right, row.margins->second);
        }
    }
}

TEST(LineRules, InkThatStaysUnreadReadsAsAnUnknownGlyph) {
    struct Case {
        UnreadInk unread;
        const char* reads;
    };
    for (const Case& row : {Case{{false, false}, "12:34"}, Case{{true, false}, "\uFFFD12:34"},
                            Case{{false, true}, "12:34\uFFFD"}, Case{{true, true}, "\uFFFD12:34\uFFFD"}}) {
        std::vector<PathSymbol> path = pathOf("12:34", 0.5F);
        markUnreadEnds(row.unread, InkSpan{10, 98, 20, 0, 1}, path);
        // Over the steps where the ink begins and ends: columns 10 and 97, 4 a step.
        if (row.unread.atStart) {
            EXPECT_EQ(path.front().firstStep, 2);
        }
        if (row.unread.atEnd) {
            EXPECT_EQ(path.back().lastStep, 24);
        }
        const LineReading items = itemsOf(path);
        ASSERT_EQ(items.size(), 1U) << row.reads;
        EXPECT_EQ(items[0].text, row.reads);
        EXPECT_FLOAT_EQ(items[0].confidence, 0.5F * 0.5F * 0.5F * 0.5F * 0.5F) << "an unknown glyph costs nothing";
    }
}

TEST(LineRules, ThePathIsPartedIntoItemsAtTheIconsThatStandApart) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"a line without icons is one item", "12:34", {"12:34"}},
        {"an icon with a blank after it", "# 4:02", {"4:02"}},
        {"an icon with a blank before it", "4:02 #", {"4:02"}},
        {"an icon read against a character stays as U+FFFD", "#12:34", {"\uFFFD12:34"}},
        {"an icon against a character on one side only", "1 #2", {"1 \uFFFD2"}},
        {"an icon between two clocks", "1:00 # 2:30", {"1:00", "2:30"}},
        {"two icons side by side part alike", "## 4", {"4"}},
        {"only icons: no item", "# #", {}},
        {"only blanks: no item", "   ", {}},
        {"nothing read: no item", "", {}},
        {"blanks inside an item stay", "12 34", {"12 34"}},
        {"another glyph", "12?", {"12\uFFFD"}},
        {"a colon marked as a semicolon", "12;34", {"12;34"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(textsOf(itemsOf(pathOf(row.script))), row.items);
    }
}

TEST(LineRules, AnItemsConfidenceIsTheProductOfItsSymbolsProbabilities) {
    std::vector<PathSymbol> path = pathOf("#  1:2 # 3", 0.5F);
    path[0].probability = 0.01F;  // an icon that parts the line counts for nothing
    path[3].probability = 0.8F;
    const LineReading items = itemsOf(path);
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].text, "1:2");
    // Both blanks before the 1 are read in the item, and the blank before the second icon too.
    EXPECT_FLOAT_EQ(items[0].confidence, 0.5F * 0.5F * 0.8F * 0.5F * 0.5F * 0.5F);
    EXPECT_EQ(items[1].text, "3");
    EXPECT_FLOAT_EQ(items[1].confidence, 0.5F * 0.5F);
}

}  // namespace
}  // namespace trr::clock_text
