#include "clock_text/line_rules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace trr::clock_text {
namespace {

/// The column of `place`'s box (0 to its width) that the input column at `step` steps maps to.
int boxColumn(const LinePlace& place, double step) {
    const int x = static_cast<int>(std::lround(place.ink.pictureColumn(kWidthStep * step))) - place.box.left;
    return std::clamp(x, 0, place.box.width());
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

}  // namespace

void markTailedColons(const LinePlace& place, LowestInkRows& lowestInk, std::vector<PathSymbol>& path) {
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
                return place.box.width();
            }
            return boxColumn(place, (path[after - 1].lastStep + path[after].firstStep + 1) / 2.0);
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
        const int height = baseline - place.box.top + 1;
        if (colonBottom - baseline > kSemicolonDepth * height) {
            path[i].symbolClass = kSemicolonMark;
        }
    }
}

void markGapsBesideIcons(const LinePlace& place, LowestInkRows& lowestInk, std::vector<PathSymbol>& path) {
    const auto centre = [&](const PathSymbol& symbol) {
        return boxColumn(place, (symbol.firstStep + symbol.lastStep + 1) / 2.0);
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
        if (widest >= kIconGap * place.box.height()) {
            const int step = path[i].lastStep;
            path.insert(path.begin() + static_cast<std::ptrdiff_t>(i) + 1, PathSymbol{kSpaceClass, 1, step, step});
            ++i;
        }
    }
}

UnreadInk unreadInk(const std::vector<PathSymbol>& path, const InkSpan& ink) {
    if (path.empty()) {
        return {};
    }
    const auto column = [](int step) { return kWidthStep * step + kWidthStep / 2.0; };
    return {column(path.front().firstStep) - ink.left > kMaxUnreadInk * ink.height,
            ink.right - column(path.back().lastStep) > kMaxUnreadInk * ink.height};
}

std::optional<Margins> marginsToReadAgain(const std::vector<PathSymbol>& path, UnreadInk unread) {
    // Any other line keeps what was left unread as an unknown glyph, and costs no second run.
    const bool readsColon = std::any_of(path.begin(), path.end(),
                                        [](const PathSymbol& symbol) { return symbol.symbolClass == kColonClass; });
    if (!readsColon || (!unread.atStart && !unread.atEnd)) {
        return std::nullopt;
    }
    return Margins{unread.atStart ? kWideMargin : kHorizontalMargin, unread.atEnd ? kWideMargin : kHorizontalMargin};
}

void markUnreadEnds(UnreadInk unread, std::vector<PathSymbol>& path) {
    if (unread.atStart) {
        path.insert(path.begin(), PathSymbol{kOtherGlyphClass, 1, 0, 0});
    }
    if (unread.atEnd) {
        path.push_back(PathSymbol{kOtherGlyphClass, 1, 0, 0});
    }
}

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

}  // namespace trr::clock_text
