#pragma once

// Banners drawn for the tests the way terminal banner programs print them: big digits whose every lit cell of
// a character grid holds a small '#'.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "clock_text/grey_image.h"

namespace trr::clock_text::testing {

/// A drawn banner: its picture, the box of each '#' on it, and the cells it lit.
struct BannerDrawing {
    GreyImage picture;
    std::vector<PixelBox> glyphs;
    std::vector<std::string> pattern;  ///< the cells, rows top to bottom, '#' lit
    int firstColumn = 1;               ///< the grid column of pattern[r][0]
    int firstRow = 1;                  ///< the grid row of pattern[0]
};

/// `pattern` drawn on a grid of `cellWidth` x `cellHeight` cells whose column 0 and row 0 begin at (left, top),
/// from the cell at (firstColumn, firstRow), with a margin of one cell beyond the pattern; each lit cell a
/// '#' of one-pixel strokes, dark on light or light on dark.
inline BannerDrawing drawCells(const std::vector<std::string>& pattern, int cellWidth, int cellHeight, int left,
                               int top, bool darkOnLight, int firstRow = 1) {
    const std::uint8_t ink = darkOnLight ? 20 : 220;
    const std::uint8_t background = darkOnLight ? 245 : 15;
    BannerDrawing drawing;
    drawing.pattern = pattern;
    drawing.firstRow = firstRow;
    const int width = left + (static_cast<int>(pattern.front().size()) + 2) * cellWidth;
    const int height = top + (static_cast<int>(pattern.size()) + firstRow + 1) * cellHeight;
    drawing.picture = {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, background)};
    const auto paint = [&](int x, int y) { drawing.picture.pixels[static_cast<std::size_t>(y) * width + x] = ink; };
    for (int row = 0; row < static_cast<int>(pattern.size()); ++row) {
        for (int column = 0; column < static_cast<int>(pattern[row].size()); ++column) {
            if (pattern[row][column] != '#') {
                continue;
            }
            const int x0 = left + (column + drawing.firstColumn) * cellWidth;
            const int y0 = top + (row + firstRow) * cellHeight;
            const PixelBox glyph{x0, y0 + cellHeight / 6, x0 + cellWidth * 4 / 5, y0 + cellHeight * 5 / 6};
            for (int y = glyph.top; y < glyph.bottom; ++y) {
                paint(x0 + cellWidth / 5, y);
                paint(x0 + cellWidth * 3 / 5, y);
            }
            for (int x = glyph.left; x < glyph.right; ++x) {
                paint(x, y0 + cellHeight / 3);
                paint(x, y0 + cellHeight * 2 / 3);
            }
            drawing.glyphs.push_back(glyph);
        }
    }
    return drawing;
}

/// `text` (digits and colons) as a banner seven cells high, one empty column after each character (see
/// drawCells); when `label` is given, a row of as many '#' as it has letters stands two rows above it, as a
/// line of text above a banner.
inline BannerDrawing drawBanner(const std::string& text, int cellWidth, int cellHeight, int left, int top,
                                bool darkOnLight, const std::string& label = "") {
    static const std::map<char, std::vector<std::string>> kCharacters{
        {'0', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'2', {" ### ", "#   #", "    #", " ### ", "#    ", "#    ", "#####"}},
        {'3', {" ### ", "#   #", "    #", " ### ", "    #", "#   #", " ### "}},
        {'4', {"#    ", "#  # ", "#  # ", "#  # ", "#####", "   # ", "   # "}},
        {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
        {':', {"   ", " # ", "   ", "   ", "   ", " # ", "   "}},
    };
    std::vector<std::string> pattern(7);
    for (const char character : text) {
        for (std::size_t row = 0; row < pattern.size(); ++row) {
            pattern[row] += kCharacters.at(character)[row] + " ";
        }
    }
    if (label.empty()) {
        return drawCells(pattern, cellWidth, cellHeight, left, top, darkOnLight);
    }
    std::vector<std::string> withLabel{std::string(label.size(), '#'), ""};
    withLabel.front().resize(pattern.front().size(), ' ');
    withLabel.back().resize(pattern.front().size(), ' ');
    withLabel.insert(withLabel.end(), pattern.begin(), pattern.end());
    BannerDrawing drawing = drawCells(withLabel, cellWidth, cellHeight, left, top, darkOnLight);
    drawing.pattern = pattern;
    drawing.firstRow += 2;
    drawing.glyphs.erase(drawing.glyphs.begin(), drawing.glyphs.begin() + static_cast<std::ptrdiff_t>(label.size()));
    return drawing;
}

}  // namespace trr::clock_text::testing
