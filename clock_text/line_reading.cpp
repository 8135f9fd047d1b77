#include "clock_text/line_reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "clock_text/ctc_decoding.h"
#include "clock_text/line_input.h"
#include "clock_text/own_inference.h"
#include "imaging/otsu_split.h"

namespace trr::clock_text {
namespace {

using imaging::GreyHistogram;
using imaging::OtsuSplit;
using imaging::otsuSplitOfHistogram;

/// The horizontal margin added around the ink box before scaling, in ink heights, as in training.
constexpr double kHorizontalMargin = 0.25;
/// Ink reaching further than this, in ink heights, before the first or after the last symbol read is ink
/// the network read nothing from. A clock's first and last characters are read within about half a height
/// of the ink's ends; the network may pass over a sign at the very edge of its input (read again with
/// kWideMargin there, it is read) or a glyph glued to a clock ("#12:34"), which must not leave a clock.
/// A glued glyph leaves 0.9 heights or more unread; 0.6 to 0.8 measure alike (0.8 two pictures better).
constexpr double kMaxUnreadInk = 0.8;
constexpr double kWideMargin = 0.5;
/// What each output class reads as. Class 0 is the CTC blank; then the alphabet; then one class for every
/// other glyph, and last one for an icon, which reads as nothing but parts the line.
constexpr std::array<std::string_view, 21> kClassTexts{"",  "0",      "1",      "2", "3",      "4", "5",
                                                       "6", "7",      "8",      "9", ":",      ".", ",",
                                                       "-", "\u2212", "\u2013", "O", "\uff2f", " ", "\ufffd"};
constexpr int kIconClass = static_cast<int>(kClassTexts.size());
constexpr int kClassCount = kIconClass + 1;

constexpr int kSpaceClass = kIconClass - 2;
constexpr int kOtherGlyphClass = kIconClass - 1;
static_assert(kClassTexts[kSpaceClass] == " " && kClassTexts[kOtherGlyphClass] == "\ufffd");

constexpr int kColonClass = 11;
static_assert(kClassTexts[1] == "0" && kClassTexts[10] == "9" && kClassTexts[kColonClass] == ":");
/// A colon found to be a semicolon; it reads as one, though the network has no class for it.
constexpr int kSemicolonMark = -1;

/// Where a colon's ink reaches below the baseline of the text beside it by more than this share of the
/// text's height, it is a semicolon ("12;34"): at 10 px its tail is a pixel or two, which the network
/// takes for a colon's lower dot. Rows below the line's box are looked at down to kTailSearch heights, as
/// a faint tail may lie outside the box.
constexpr double kSemicolonDepth = 0.12;
constexpr double kTailSearch = 0.3;

/// The lowest ink row of each column of `box`, -1 for a column without ink, following ink below the box
/// while it stays joined to the ink above. Ink is the side of the grey levels' Otsu split that covers
/// fewer of the box's pixels.
std::vector<int> lowestInkRows(const GreyView& grey, const PixelBox& box) {
    GreyHistogram histogram{};
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            histogram[grey.at(x, y)] += 1;
        }
    }
    std::vector<int> lowest(static_cast<std::size_t>(box.width()), -1);
    const std::optional<OtsuSplit> split = otsuSplitOfHistogram(histogram);
    if (!split) {
        return lowest;
    }
    double darkCount = 0;
    for (int level = 0; level <= split->lastDarkLevel; ++level) {
        darkCount += histogram[level];
    }
    const bool darkInk = 2 * darkCount < static_cast<double>(box.width()) * box.height();
    const auto isInk = [&](int x, int y) {
        return x >= box.left && x < box.right && (grey.at(x, y) <= split->lastDarkLevel) == darkInk;
    };
    const int searchBottom =
        std::min(grey.height, box.bottom + static_cast<int>(std::ceil(kTailSearch * box.height())));
    for (int x = box.left; x < box.right; ++x) {
        int& row = lowest[static_cast<std::size_t>(x - box.left)];
        for (int y = box.bottom - 1; y >= box.top && row < 0; --y) {
            if (isInk(x, y)) {
                row = y;
            }
        }
        while (row >= 0 && row + 1 < searchBottom &&
               (isInk(x, row + 1) || isInk(x - 1, row + 1) || isInk(x + 1, row + 1))) {
            ++row;
        }
    }
    return lowest;
}

/// The lowest ink rows of one line's box (see lowestInkRows), found the first time a check asks for them and
/// shared by the checks of that line.
class LowestInk {
public:
    LowestInk(const GreyView& grey, const PixelBox& box) : grey_(grey), box_(box) {}

    const std::vector<int>& rows() {
        if (!found_) {
            rows_ = lowestInkRows(grey_, box_);
            found_ = true;
        }
        return rows_;
    }

private:
    const GreyView& grey_;
    const PixelBox& box_;
    std::vector<int> rows_;
    bool found_ = false;
};

/// Marks each colon between digits whose ink reaches below the digits' baseline as a semicolon (see
/// kSemicolonDepth).
void markTailedColons(const PixelBox& box, const InkSpan& ink, LowestInk& lowestInk, std::vector<PathSymbol>& path) {
    const auto isDigit = [](int symbolClass) { return symbolClass >= 1 && symbolClass <= 10; };
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        if (path[i].symbolClass != kColonClass || !isDigit(path[i - 1].symbolClass) ||
            !isDigit(path[i + 1].symbolClass)) {
            continue;
        }
        const std::vector<int>& lowest = lowestInk.rows();
        // Each symbol's columns reach halfway to its neighbours'; the baseline is the lowest ink of the digits
        // on either side, as every digit reaches it.
        const auto boundary = [&](std::size_t after) {
            if (after == 0) {
                return 0;
            }
            if (after == path.size()) {
                return box.width();
            }
            const double step = (path[after - 1].lastStep + path[after].firstStep + 1) / 2.0;
            const int x = static_cast<int>(std::lround(ink.pictureColumn(kWidthStep * step))) - box.left;
            return std::clamp(x, 0, box.width());
        };
        const auto lowestIn = [&](int first, int last) {
            int row = -1;
            for (int x = first; x < last; ++x) {
                row = std::max(row, lowest[static_cast<std::size_t>(x)]);
            }
            return row;
        };
        const int colonBottom = lowestIn(boundary(i), boundary(i + 1));
        const int baseline =
            std::max(lowestIn(boundary(i - 1), boundary(i)), lowestIn(boundary(i + 1), boundary(i + 2)));
        if (colonBottom < 0 || baseline < 0) {
            continue;
        }
        const int height = baseline - box.top + 1;
        if (colonBottom - baseline > kSemicolonDepth * height) {
            path[i].symbolClass = kSemicolonMark;
        }
    }
}

/// A gap in the ink at least this share of the line's height wide parts an icon from the text beside it,
/// as a blank does. The network reads such a gap as a blank at some sizes only; the characters of a clock
/// stand closer, and a sign stands at most about a quarter of the height from its digit.
constexpr double kIconGap = 0.3;

/// Puts a blank between each icon and the character read right beside it where the ink between them has
/// a gap of kIconGap (see standsApart).
void markGapsBesideIcons(const PixelBox& box, const InkSpan& ink, LowestInk& lowestInk, std::vector<PathSymbol>& path) {
    const auto centre = [&](const PathSymbol& symbol) {
        const double step = (symbol.firstStep + symbol.lastStep + 1) / 2.0;
        const int x = static_cast<int>(std::lround(ink.pictureColumn(kWidthStep * step))) - box.left;
        return std::clamp(x, 0, box.width());
    };
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const int left = path[i].symbolClass;
        const int right = path[i + 1].symbolClass;
        if ((left == kIconClass) == (right == kIconClass) || left == kSpaceClass || right == kSpaceClass) {
            continue;
        }
        const std::vector<int>& lowest = lowestInk.rows();
        int run = 0;
        int widest = 0;
        for (int x = centre(path[i]); x < centre(path[i + 1]); ++x) {
            run = lowest[static_cast<std::size_t>(x)] < 0 ? run + 1 : 0;
            widest = std::max(widest, run);
        }
        if (widest >= kIconGap * box.height()) {
            const int step = path[i].lastStep;
            path.insert(path.begin() + static_cast<std::ptrdiff_t>(i) + 1, PathSymbol{kSpaceClass, 1, step, step});
            ++i;
        }
    }
}

/// Whether the icon at `index` of `path` stands apart from the text on each side that has any: with a
/// blank between, as a person sees an icon beside a clock. An icon read right against a character may
/// be a glyph of the text taken for one (a minus sign for a bar), so it stays in the text.
bool standsApart(const std::vector<PathSymbol>& path, std::size_t index) {
    const bool apartBefore =
        index == 0 || path[index - 1].symbolClass == kSpaceClass || path[index - 1].symbolClass == kIconClass;
    const bool apartAfter = index + 1 == path.size() || path[index + 1].symbolClass == kSpaceClass ||
                            path[index + 1].symbolClass == kIconClass;
    return apartBefore && apartAfter;
}

/// The path parted into items at the icons that stand apart, without the blanks at either end of an item.
/// An item's confidence is the product of its symbols' probabilities; an icon kept in an item reads as
/// U+FFFD, like any glyph outside the alphabet.
LineReading itemsOf(const std::vector<PathSymbol>& path) {
    LineReading items;
    TextItem item{"", 1};
    const auto finishItem = [&] {
        const std::size_t first = item.text.find_first_not_of(' ');
        if (first != std::string::npos) {
            const std::size_t last = item.text.find_last_not_of(' ');
            items.push_back({item.text.substr(first, last - first + 1), item.confidence});
        }
        item = {"", 1};
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const PathSymbol& symbol = path[i];
        if (symbol.symbolClass == kIconClass && standsApart(path, i)) {
            finishItem();
            continue;
        }
        const int shown = symbol.symbolClass == kIconClass ? kOtherGlyphClass : symbol.symbolClass;
        item.text += shown == kSemicolonMark ? ";" : kClassTexts[static_cast<std::size_t>(shown)];
        item.confidence *= symbol.probability;
    }
    finishItem();
    return items;
}

/// The best path through the line in `box`, read with the given margins, and whether ink before its first
/// symbol or after its last went unread (see kMaxUnreadInk).
struct LinePath {
    std::vector<PathSymbol> symbols;
    InkSpan ink;
    bool unreadAtStart = false;
    bool unreadAtEnd = false;
};

LinePath readPath(LineNetwork& network, const GreyView& grey, const PixelBox& box, double leftMargin,
                  double rightMargin) {
    int width = 0;
    InkSpan ink;
    std::vector<float> input = lineInput(grey, box, leftMargin, rightMargin, width, ink);
    int steps = 0;
    const std::vector<float> scores = network.score(input, kLineHeight, width, steps);
    if (steps < 1 || scores.size() != static_cast<std::size_t>(kClassCount) * steps) {
        throw std::runtime_error("unexpected output shape");
    }
    LinePath path{decodedPath(scores.data(), kClassCount, steps, kSpaceClass), ink};
    if (!path.symbols.empty()) {
        const auto column = [](int step) { return kWidthStep * step + kWidthStep / 2.0; };
        path.unreadAtStart = column(path.symbols.front().firstStep) - ink.left > kMaxUnreadInk * ink.height;
        path.unreadAtEnd = ink.right - column(path.symbols.back().lastStep) > kMaxUnreadInk * ink.height;
    }
    return path;
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

LineReader::LineReader(std::unique_ptr<LineNetwork> network) : network_(std::move(network)) {}

std::unique_ptr<LineReader> LineReader::fromWeights(std::span<const std::uint8_t> weights) {
    std::unique_ptr<LineNetwork> network = loadOwnInference(weights);
    if (!network) {
        return nullptr;
    }
    return std::make_unique<LineReader>(std::move(network));
}

std::unique_ptr<LineReader> LineReader::load(const std::string& path) {
    const std::vector<std::uint8_t> weights = fileBytes(path);
    if (weights.empty()) {
        return nullptr;
    }
    return fromWeights(weights);
}

LineReading LineReader::readLine(const GreyView& grey, const PixelBox& box) {
    LinePath path = readPath(*network_, grey, box, kHorizontalMargin, kHorizontalMargin);
    // Only a line read with a colon can be a clock time once its ends are read; any other keeps what was
    // left unread as an unknown glyph, and costs no second run.
    const bool readsColon = std::any_of(path.symbols.begin(), path.symbols.end(),
                                        [](const PathSymbol& symbol) { return symbol.symbolClass == kColonClass; });
    if (readsColon && (path.unreadAtStart || path.unreadAtEnd)) {
        LinePath wider = readPath(*network_, grey, box, path.unreadAtStart ? kWideMargin : kHorizontalMargin,
                                  path.unreadAtEnd ? kWideMargin : kHorizontalMargin);
        if (!wider.unreadAtStart && !wider.unreadAtEnd) {
            path = std::move(wider);
        }
    }
    LowestInk lowestInk(grey, box);
    markTailedColons(box, path.ink, lowestInk, path.symbols);
    markGapsBesideIcons(box, path.ink, lowestInk, path.symbols);
    // What was left unread is some glyph we cannot name.
    if (path.unreadAtStart) {
        path.symbols.insert(path.symbols.begin(), PathSymbol{kOtherGlyphClass, 1, 0, 0});
    }
    if (path.unreadAtEnd) {
        path.symbols.push_back(PathSymbol{kOtherGlyphClass, 1, 0, 0});
    }
    return itemsOf(path.symbols);
}

}  // namespace trr::clock_text
