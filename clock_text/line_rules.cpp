#include "clock_text/line_rules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/otsu_split.h"

namespace trr::clock_text {

using imaging::GreyHistogram;
using imaging::OtsuSplit;
using imaging::otsuSplitOfHistogram;

InkMask InkMask::filling(const std::vector<ColumnInk>& columns, int top, int boxBottom) {
    InkMask mask{static_cast<int>(columns.size()), top, boxBottom, std::max(0, boxBottom - top), {}};
    mask.ink.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);
    for (int x = 0; x < mask.width; ++x) {
        const ColumnInk& column = columns[static_cast<std::size_t>(x)];
        for (int y = std::max(column.top, top); column.top >= 0 && y <= column.bottom && y < boxBottom; ++y) {
            mask.ink[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(mask.width) +
                     static_cast<std::size_t>(x)] = 1;
        }
    }
    return mask;
}

namespace {

/// Whether most of the pixels just outside `box` are dark (at most `lastDarkLevel`); nullopt when the box
/// meets the picture's edges on every side. The box is tight around the line's ink, so they are background.
std::optional<bool> darkBackgroundAround(const GreyView& grey, const PixelBox& box, int lastDarkLevel) {
    int dark = 0;
    int around = 0;
    const auto count = [&](int x, int y) {
        if (x >= 0 && x < grey.width && y >= 0 && y < grey.height) {
            dark += grey.at(x, y) <= lastDarkLevel ? 1 : 0;
            ++around;
        }
    };
    for (int x = box.left - 1; x <= box.right; ++x) {
        count(x, box.top - 1);
        count(x, box.bottom);
    }
    for (int y = box.top; y < box.bottom; ++y) {
        count(box.left - 1, y);
        count(box.right, y);
    }
    if (around == 0) {
        return std::nullopt;
    }
    return 2 * dark > around;
}

}  // namespace

InkMask inkMaskOf(const GreyView& grey, const PixelBox& box) {
    const GreyHistogram histogram = histogramIn(grey, box);
    const int searchBottom =
        std::min(grey.height, box.bottom + static_cast<int>(std::ceil(kTailSearch * box.height())));
    InkMask mask{box.width(), box.top, box.bottom, searchBottom - box.top, {}};
    mask.ink.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);
    const std::optional<OtsuSplit> split = otsuSplitOfHistogram(histogram);
    if (!split) {
        return mask;
    }
    double darkCount = 0;
    for (int level = 0; level <= split->lastDarkLevel; ++level) {
        darkCount += histogram[level];
    }
    const std::optional<bool> darkBackground = darkBackgroundAround(grey, box, split->lastDarkLevel);
    const bool darkInk =
        darkBackground ? !*darkBackground : 2 * darkCount < static_cast<double>(box.width()) * box.height();
    std::size_t at = 0;
    for (int y = box.top; y < searchBottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            mask.ink[at++] = (grey.at(x, y) <= split->lastDarkLevel) == darkInk ? 1 : 0;
        }
    }
    return mask;
}

std::vector<ColumnInk> columnInkOf(const InkMask& mask) {
    std::vector<ColumnInk> columns(static_cast<std::size_t>(mask.width));
    const int bottom = mask.top + mask.height;
    for (int x = 0; x < mask.width; ++x) {
        ColumnInk& column = columns[static_cast<std::size_t>(x)];
        for (int y = mask.top; y < mask.boxBottom && column.top < 0; ++y) {
            if (mask.at(x, y)) {
                column.top = y;
            }
        }
        int& row = column.bottom;
        for (int y = mask.boxBottom - 1; y >= mask.top && row < 0; --y) {
            if (mask.at(x, y)) {
                row = y;
            }
        }
        while (row >= 0 && row + 1 < bottom &&
               (mask.at(x, row + 1) || mask.at(x - 1, row + 1) || mask.at(x + 1, row + 1))) {
            ++row;
        }
    }
    return columns;
}

InkColumns::InkColumns(std::vector<ColumnInk> columns) : columns_(std::move(columns)) {
    int lowest = -1;
    for (const ColumnInk& column : columns_) {
        lowest = std::max(lowest, column.bottom);
    }
    mask_ = InkMask::filling(columns_, 0, lowest + 1);
}

InkColumns::InkColumns(InkMask mask) : mask_(std::move(mask)), columns_(columnInkOf(mask_)) {}

namespace {

/// The column of `place`'s box (0 to its width) that the input column at `step` steps maps to.
int boxColumn(const LinePlace& place, double step) {
    const int x = static_cast<int>(std::lround(place.ink.pictureColumn(kWidthStep * step))) - place.box.left;
    return std::clamp(x, 0, place.box.width());
}

bool isDigit(int symbolClass) { return symbolClass >= kDigit0Class && symbolClass <= kDigit9Class; }

bool isSign(int symbolClass) { return symbolClass >= kSignClass && symbolClass < kSignClass + 3; }

/// A digit or a mark that parts a clock's fields.
bool isTextCharacter(int symbolClass) {
    return isDigit(symbolClass) || symbolClass == kColonClass || symbolClass == kFullStopClass ||
           symbolClass == kCommaClass;
}

/// The columns of `place`'s box that the symbol at `index` of `path` covers, [first, last): each symbol's
/// columns reach halfway to the steps of the nearest symbols other than blanks on either side, and to the
/// box's ends.
std::pair<int, int> symbolColumns(const LinePlace& place, const std::vector<PathSymbol>& path, std::size_t index) {
    int first = 0;
    for (std::size_t i = index; i-- > 0;) {
        if (path[i].symbolClass != kSpaceClass) {
            first = boxColumn(place, (path[i].lastStep + path[index].firstStep + 1) / 2.0);
            break;
        }
    }
    int last = place.box.width();
    for (std::size_t i = index + 1; i < path.size(); ++i) {
        if (path[i].symbolClass != kSpaceClass) {
            last = boxColumn(place, (path[index].lastStep + path[i].firstStep + 1) / 2.0);
            break;
        }
    }
    return {first, last};
}

/// The rows that the ink of columns [first, last) of `columns` reaches, top and bottom; -1 for both when
/// they hold none.
ColumnInk inkRowsIn(const std::vector<ColumnInk>& columns, int first, int last) {
    ColumnInk rows;
    for (int x = first; x < last; ++x) {
        const ColumnInk& column = columns[static_cast<std::size_t>(x)];
        if (column.bottom < 0) {
            continue;
        }
        rows.top = rows.top < 0 ? column.top : std::min(rows.top, column.top);
        rows.bottom = std::max(rows.bottom, column.bottom);
    }
    return rows;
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

/// The ink of a mask not yet gathered into a piece, inside a border of one pixel without ink, so that the
/// neighbours of a piece's pixels are looked at without a test of the mask's bounds (on a large line the
/// pieces are gathered over tens of thousands of pixels).
class UngatheredInk {
public:
    explicit UngatheredInk(const InkMask& mask)
        : top_(mask.top),
          stride_(static_cast<std::size_t>(mask.width) + 2),
          ink_(stride_ * (static_cast<std::size_t>(mask.height) + 2), 0) {
        for (int y = 0; y < mask.height; ++y) {
            std::copy_n(mask.ink.begin() + static_cast<std::ptrdiff_t>(y) * mask.width, mask.width,
                        ink_.begin() + static_cast<std::ptrdiff_t>(index(0, y + top_)));
        }
    }

    /// Whether the pixel at column `x` of the box and row `y` of the picture is ink not gathered yet.
    [[nodiscard]] bool at(int x, int y) const { return ink_[index(x, y)] != 0; }

    /// Gathers into `pixels` the 8-connected piece that holds (x, y), ink not gathered yet; its box.
    PixelBox gather(int x, int y, std::vector<std::pair<int, int>>& pixels) {
        pixels.assign(1, {x, y});
        ink_[index(x, y)] = 0;
        PixelBox box{x, y, x + 1, y + 1};
        for (std::size_t next = 0; next < pixels.size(); ++next) {
            const auto [px, py] = pixels[next];
            box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px + 1),
                   std::max(box.bottom, py + 1)};
            for (int ny = py - 1; ny <= py + 1; ++ny) {
                for (int nx = px - 1; nx <= px + 1; ++nx) {
                    std::uint8_t& neighbour = ink_[index(nx, ny)];
                    if (neighbour != 0) {
                        neighbour = 0;
                        pixels.emplace_back(nx, ny);
                    }
                }
            }
        }
        return box;
    }

private:
    [[nodiscard]] std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y - top_ + 1) * stride_ + static_cast<std::size_t>(x + 1);
    }

    int top_;
    std::size_t stride_;
    std::vector<std::uint8_t> ink_;
};

/// The mean column of the pixels of `pixels` in `row`, which must hold one.
double centreOfRow(const std::vector<std::pair<int, int>>& pixels, int row) {
    double sum = 0;
    int count = 0;
    for (const auto& [x, y] : pixels) {
        if (y == row) {
            sum += x;
            ++count;
        }
    }
    return sum / count;
}

/// The 8-connected pieces of `mask` with ink in columns [first, last) and in the box's rows, by their first
/// pixel row by row.
std::vector<Piece> piecesIn(const InkMask& mask, int first, int last) {
    UngatheredInk ungathered(mask);
    std::vector<Piece> pieces;
    std::vector<std::pair<int, int>> pixels;
    for (int y = mask.top; y < mask.top + mask.height; ++y) {
        for (int x = std::max(first, 0); x < std::min(last, mask.width); ++x) {
            if (!ungathered.at(x, y)) {
                continue;
            }
            const PixelBox box = ungathered.gather(x, y, pixels);
            // A piece wholly below the box is another line's.
            if (box.top < mask.boxBottom) {
                pieces.push_back({box, centreOfRow(pixels, box.top), centreOfRow(pixels, box.bottom - 1)});
            }
        }
    }
    return pieces;
}

}  // namespace

const std::vector<Piece>& InkColumns::pieces() {
    if (!pieces_) {
        pieces_ = piecesIn(mask(), 0, mask_.width);
    }
    return *pieces_;
}

namespace {

/// The marks (see kMaxMarkShare) among the pieces of `mask` in columns [first, last) of a line `lineHeight`
/// rows high.
std::vector<Piece> marksIn(const InkMask& mask, int first, int last, int lineHeight) {
    std::vector<Piece> marks = piecesIn(mask, first, last);
    const double largest = kMaxMarkShare * lineHeight;
    std::erase_if(marks,
                  [&](const Piece& piece) { return piece.box.height() > largest || piece.box.width() > largest; });
    return marks;
}

/// The marks (see kMaxMarkShare) in the columns of the symbol at `index` of `path`.
std::vector<Piece> marksOf(const LinePlace& place, InkColumns& ink, const std::vector<PathSymbol>& path,
                           std::size_t index) {
    const auto [first, last] = symbolColumns(place, path, index);
    return marksIn(ink.mask(), first, last, place.box.height());
}

/// Whether the symbol at `index` of `path` is of `symbolClass` and stands between two digits.
bool standsBetweenDigits(const std::vector<PathSymbol>& path, std::size_t index, int symbolClass) {
    return index > 0 && index + 1 < path.size() && path[index].symbolClass == symbolClass &&
           isDigit(path[index - 1].symbolClass) && isDigit(path[index + 1].symbolClass);
}

/// Whether the marks in the columns of the colon at `index` of `path` are two dots alike: two pieces, the
/// lower no taller than the upper.
bool hasDotsAlike(const LinePlace& place, InkColumns& ink, const std::vector<PathSymbol>& path, std::size_t index) {
    const std::vector<Piece> marks = marksOf(place, ink, path, index);
    return marks.size() == 2 && marks[0].box.bottom <= marks[1].box.top &&
           marks[1].box.height() <= marks[0].box.height();
}

/// Whether `mark` ends in a comma's tail: it reaches below `baseline`, its lowest row's ink left of its
/// highest row's (a tail runs down and to the left of its dot; a dot is as round as the digits' bottoms).
bool endsInATailBelow(const Piece& mark, int baseline) {
    return mark.box.bottom - 1 > baseline && mark.bottomCentre < mark.topCentre;
}

/// The lowest ink row of the symbol at `index` of `path`; -1 when its columns hold none.
int inkBottomOf(const LinePlace& place, const std::vector<ColumnInk>& columns, const std::vector<PathSymbol>& path,
                std::size_t index) {
    const auto [first, last] = symbolColumns(place, path, index);
    return inkRowsIn(columns, first, last).bottom;
}

/// The baseline of the digits on either side of the mark at `index` of `path`: their lowest ink, as every
/// digit reaches it; -1 when neither has ink.
int baselineAbout(const LinePlace& place, const std::vector<ColumnInk>& columns, const std::vector<PathSymbol>& path,
                  std::size_t index) {
    return std::max(inkBottomOf(place, columns, path, index - 1), inkBottomOf(place, columns, path, index + 1));
}

}  // namespace

void markTailedColons(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        if (!standsBetweenDigits(path, i, kColonClass)) {
            continue;
        }
        const int colonBottom = inkBottomOf(place, ink.columns(), path, i);
        const int baseline = baselineAbout(place, ink.columns(), path, i);
        if (colonBottom < 0 || baseline < 0) {
            continue;
        }
        const int height = baseline - place.box.top + 1;
        const std::vector<Piece> marks = marksOf(place, ink, path, i);
        const auto lowest = std::max_element(marks.begin(), marks.end(), [](const Piece& a, const Piece& b) {
            return a.box.bottom < b.box.bottom;
        });
        const bool tailed = colonBottom - baseline > kSemicolonDepth * height ||
                            (lowest != marks.end() && endsInATailBelow(*lowest, baseline));
        if (tailed && !hasDotsAlike(place, ink, path, i)) {
            path[i].symbolClass = kSemicolonMark;
        }
    }
}

void markTaillessCommas(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i].symbolClass != kCommaClass || !isDigit(path[i - 1].symbolClass)) {
            continue;
        }
        const std::vector<Piece> marks = marksOf(place, ink, path, i);
        if (marks.size() == 1 && marks[0].box.height() <= marks[0].box.width() &&
            std::abs(marks[0].bottomCentre - marks[0].topCentre) < 0.5) {
            path[i].symbolClass = kFullStopClass;
        }
    }
}

void markTailedStops(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        if (!standsBetweenDigits(path, i, kFullStopClass)) {
            continue;
        }
        const int baseline = baselineAbout(place, ink.columns(), path, i);
        const std::vector<Piece> marks = marksOf(place, ink, path, i);
        if (baseline < 0 || marks.size() != 1) {
            continue;
        }
        if (endsInATailBelow(marks[0], baseline)) {
            path[i].symbolClass = kCommaClass;
        }
    }
}

namespace {

/// What lies on one side of a symbol: nothing, or icons only; text; or another glyph outside the alphabet.
enum class Beside { nothing, text, glyph };

/// What lies beside the symbol at `index` of `path`, on the side `direction` (-1 before, 1 after).
Beside besideOf(const std::vector<PathSymbol>& path, std::size_t index, int direction) {
    for (auto i = static_cast<std::ptrdiff_t>(index) + direction;
         i >= 0 && i < static_cast<std::ptrdiff_t>(path.size()); i += direction) {
        const int symbolClass = path[static_cast<std::size_t>(i)].symbolClass;
        if (symbolClass == kIconClass) {
            return Beside::nothing;
        }
        if (symbolClass != kSpaceClass) {
            return symbolClass == kOtherGlyphClass ? Beside::glyph : Beside::text;
        }
    }
    return Beside::nothing;
}

/// The rows that the digits of the text beside the glyph at `index` reach, on the side `direction`, up to an
/// icon.
ColumnInk digitRowsBeside(const LinePlace& place, const std::vector<ColumnInk>& columns,
                          const std::vector<PathSymbol>& path, std::size_t index, int direction) {
    ColumnInk digits;
    for (auto k = static_cast<std::ptrdiff_t>(index) + direction;
         k >= 0 && k < static_cast<std::ptrdiff_t>(path.size()) &&
         path[static_cast<std::size_t>(k)].symbolClass != kIconClass;
         k += direction) {
        if (isDigit(path[static_cast<std::size_t>(k)].symbolClass)) {
            const auto [first, last] = symbolColumns(place, path, static_cast<std::size_t>(k));
            const ColumnInk digit = inkRowsIn(columns, first, last);
            if (digit.bottom >= 0) {
                digits.top = digits.top < 0 ? digit.top : std::min(digits.top, digit.top);
                digits.bottom = std::max(digits.bottom, digit.bottom);
            }
        }
    }
    return digits;
}

/// Whether the ink of columns [first, last) of `mask` from row `rows.top` to `rows.bottom` leans as a slash
/// does (see kMinSeparatorLean): the centre of its ink in its top fifth of rows stands right of the centre in
/// its bottom fifth.
bool leansAsASlash(const InkMask& mask, int first, int last, const ColumnInk& rows) {
    const int height = rows.bottom - rows.top + 1;
    const int fifth = std::max(1, height / 5);
    const auto centreOfRows = [&](int from, int to) -> std::optional<double> {
        double sum = 0;
        int count = 0;
        for (int y = from; y < to; ++y) {
            for (int x = first; x < last; ++x) {
                if (mask.at(x, y)) {
                    sum += x;
                    ++count;
                }
            }
        }
        return count > 0 ? std::optional<double>(sum / count) : std::nullopt;
    };
    int left = last;
    int right = first - 1;
    for (int y = rows.top; y <= rows.bottom; ++y) {
        for (int x = first; x < last; ++x) {
            if (mask.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    const std::optional<double> top = centreOfRows(rows.top, rows.top + fifth);
    const std::optional<double> bottom = centreOfRows(rows.bottom + 1 - fifth, rows.bottom + 1);
    return top && bottom && right >= left && *top - *bottom >= kMinSeparatorLean * (right - left + 1);
}

/// Whether the ink of columns `first` to `last` (exclusive) in `rows` of `mask` spans at most
/// kMaxSlashRowShare of its width in each row (see there).
bool isStrokeAcross(const InkMask& mask, int first, int last, const ColumnInk& rows) {
    int left = last;
    int right = first - 1;
    int widest = 0;
    for (int y = rows.top; y <= rows.bottom; ++y) {
        int rowLeft = last;
        int rowRight = first - 1;
        for (int x = first; x < last; ++x) {
            if (mask.at(x, y)) {
                rowLeft = std::min(rowLeft, x);
                rowRight = std::max(rowRight, x);
            }
        }
        left = std::min(left, rowLeft);
        right = std::max(right, rowRight);
        widest = std::max(widest, rowRight - rowLeft + 1);
    }
    return right >= left && widest <= kMaxSlashRowShare * (right - left + 1);
}

/// Whether the text beside the symbol at `index` of `path`, on the side `direction` (-1 before, 1 after), up
/// to an icon, a glyph outside the alphabet or the path's end, reads a colon with a digit before it and two
/// after it, blanks aside: the fields of a time.
bool readsTimeBeside(const std::vector<PathSymbol>& path, std::size_t index, int direction) {
    std::vector<int> text;
    for (auto i = static_cast<std::ptrdiff_t>(index) + direction;
         i >= 0 && i < static_cast<std::ptrdiff_t>(path.size()); i += direction) {
        const int symbolClass = path[static_cast<std::size_t>(i)].symbolClass;
        if (symbolClass == kIconClass || symbolClass == kOtherGlyphClass) {
            break;
        }
        if (symbolClass != kSpaceClass) {
            text.push_back(symbolClass);
        }
    }
    if (direction < 0) {
        std::reverse(text.begin(), text.end());
    }
    for (std::size_t i = 1; i + 2 < text.size(); ++i) {
        if (text[i] == kColonClass && isDigit(text[i - 1]) && isDigit(text[i + 1]) && isDigit(text[i + 2])) {
            return true;
        }
    }
    return false;
}

}  // namespace

void markGlyphsStandingForIcons(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    std::vector<std::size_t> standing;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].symbolClass != kOtherGlyphClass) {
            continue;
        }
        const Beside before = besideOf(path, i, -1);
        const Beside after = besideOf(path, i, 1);
        const bool separates = before == Beside::text && after == Beside::text &&
                               path[i - 1].symbolClass == kSpaceClass && path[i + 1].symbolClass == kSpaceClass;
        if (((before == Beside::nothing) == (after == Beside::nothing) && !separates) || before == Beside::glyph ||
            after == Beside::glyph) {
            continue;
        }
        const auto [first, last] = symbolColumns(place, path, i);
        const ColumnInk glyph = inkRowsIn(ink.columns(), first, last);
        const ColumnInk digits = digitRowsBeside(place, ink.columns(), path, i, before == Beside::text ? -1 : 1);
        if (glyph.bottom < 0 || digits.bottom < 0) {
            continue;
        }
        const double height = digits.bottom - digits.top + 1;
        if (before == Beside::nothing || separates) {
            // Before a time, a glyph as high as its digits and standing where they stand may be a digit misread;
            // between two, not when it leans as a slash does.
            const bool likeADigit = std::abs(glyph.top - digits.top) <= kSameRows * height &&
                                    std::abs(glyph.bottom - digits.bottom) <= kSameRows * height &&
                                    !(separates && readsTimeBeside(path, i, -1) && readsTimeBeside(path, i, 1) &&
                                      leansAsASlash(ink.mask(), first, last, glyph));
            if (!likeADigit) {
                standing.push_back(i);
            }
        } else if (glyph.bottom - glyph.top + 1 < kLetterHeight * height ||
                   (path[i - 1].symbolClass == kSpaceClass && readsTimeBeside(path, i, -1) &&
                    isStrokeAcross(ink.mask(), first, last, glyph) && leansAsASlash(ink.mask(), first, last, glyph))) {
            // After a time, a glyph of a letter's height may be a word; lower ink is none, and neither is a
            // slash apart from it, whose second time lies beyond the picture's edge ("3:41 /").
            standing.push_back(i);
        }
    }
    for (const std::size_t i : standing) {
        path[i].symbolClass = kIconClass;
    }
}

void markWordsBeforeText(std::vector<PathSymbol>& path) {
    int glyphs = 0;
    std::size_t text = 0;
    for (; text < path.size(); ++text) {
        const int symbolClass = path[text].symbolClass;
        const bool endsWord = text + 1 == path.size() || path[text + 1].symbolClass == kSpaceClass;
        const bool wordColon =
            symbolClass == kColonClass && text > 0 && path[text - 1].symbolClass == kOtherGlyphClass && endsWord;
        if (symbolClass == kOtherGlyphClass) {
            ++glyphs;
        } else if (symbolClass != kSpaceClass && symbolClass != kIconClass && !wordColon) {
            break;
        }
    }
    if (text == path.size() || text == 0 || path[text - 1].symbolClass != kSpaceClass || glyphs < kMinLabelGlyphs) {
        return;
    }
    for (std::size_t i = 0; i < text; ++i) {
        if (path[i].symbolClass != kSpaceClass) {
            path[i].symbolClass = kIconClass;
        }
    }
}

CutEnds cutEndsOf(const PixelBox& box, int pictureWidth) { return {box.left <= 0, box.right >= pictureWidth}; }

namespace {

/// Marks path[from, to) as icons when it holds glyphs outside the alphabet only, at least one.
void markWordAsIcons(std::vector<PathSymbol>& path, std::size_t from, std::size_t to) {
    const auto isOther = [](const PathSymbol& symbol) { return symbol.symbolClass == kOtherGlyphClass; };
    const auto first = path.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = path.begin() + static_cast<std::ptrdiff_t>(to);
    if (from < to && std::all_of(first, last, isOther)) {
        std::for_each(first, last, [](PathSymbol& symbol) { symbol.symbolClass = kIconClass; });
    }
}

/// Whether path[from, to) holds a character of the alphabet: the text that a cut word stands beside.
bool holdsText(const std::vector<PathSymbol>& path, std::size_t from, std::size_t to) {
    return std::any_of(path.begin() + static_cast<std::ptrdiff_t>(from), path.begin() + static_cast<std::ptrdiff_t>(to),
                       [](const PathSymbol& symbol) { return isTextCharacter(symbol.symbolClass); });
}

}  // namespace

void markWordsCutByTheEdge(CutEnds cut, std::vector<PathSymbol>& path) {
    const auto isBlank = [](const PathSymbol& symbol) { return symbol.symbolClass == kSpaceClass; };
    if (cut.atStart) {
        const auto blank = std::find_if(path.begin(), path.end(), isBlank);
        const auto at = static_cast<std::size_t>(blank - path.begin());
        if (blank != path.end() && holdsText(path, at, path.size())) {
            markWordAsIcons(path, 0, at);
        }
    }
    if (cut.atEnd) {
        const auto blank = std::find_if(path.rbegin(), path.rend(), isBlank);
        const auto after = static_cast<std::size_t>(path.rend() - blank);
        if (blank != path.rend() && holdsText(path, 0, after)) {
            markWordAsIcons(path, after, path.size());
        }
    }
}

void markGapsBesideIcons(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    const auto centre = [&](const PathSymbol& symbol) {
        return boxColumn(place, (symbol.firstStep + symbol.lastStep + 1) / 2.0);
    };
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const int left = path[i].symbolClass;
        const int right = path[i + 1].symbolClass;
        if ((left == kIconClass) == (right == kIconClass) || left == kSpaceClass || right == kSpaceClass) {
            continue;
        }
        const std::vector<ColumnInk>& columns = ink.columns();
        int run = 0;
        int widest = 0;
        for (int x = centre(path[i]); x < centre(path[i + 1]); ++x) {
            run = columns[static_cast<std::size_t>(x)].bottom < 0 ? run + 1 : 0;
            widest = std::max(widest, run);
        }
        if (widest >= kIconGap * place.box.height()) {
            const int step = path[i].lastStep;
            path.insert(path.begin() + static_cast<std::ptrdiff_t>(i) + 1, PathSymbol{kSpaceClass, 1, step, step});
            ++i;
        }
    }
}

namespace {

/// The runs of columns without ink of `columns` in [first, last): how many, and the widest.
struct InkGaps {
    int count = 0;
    int widest = 0;
};

InkGaps gapsIn(const std::vector<ColumnInk>& columns, int first, int last) {
    InkGaps gaps;
    int run = 0;
    for (int x = first; x < last; ++x) {
        const bool blank = columns[static_cast<std::size_t>(x)].bottom < 0;
        gaps.count += blank && run == 0 ? 1 : 0;
        run = blank ? run + 1 : 0;
        gaps.widest = std::max(gaps.widest, run);
    }
    return gaps;
}

/// The column of `place`'s box at the centre of the symbol at `index` of `path`.
int centreColumn(const LinePlace& place, const std::vector<PathSymbol>& path, std::size_t index) {
    return boxColumn(place, (path[index].firstStep + path[index].lastStep + 1) / 2.0);
}

/// The runs of columns without ink from the centre of the symbol at `from` of `path` to the centre of the
/// one at `to`.
InkGaps gapsBetween(const LinePlace& place, const std::vector<ColumnInk>& columns, const std::vector<PathSymbol>& path,
                    std::size_t from, std::size_t to) {
    return gapsIn(columns, centreColumn(place, path, from), centreColumn(place, path, to));
}

/// The widest gap in the ink between two neighbouring characters of the text that starts at `first` of
/// `path`, up to its first blank; -1 when it has one character only.
int widestGapInsideText(const LinePlace& place, const std::vector<ColumnInk>& columns,
                        const std::vector<PathSymbol>& path, std::size_t first) {
    int widest = -1;
    for (std::size_t i = first; i + 1 < path.size() && path[i + 1].symbolClass != kSpaceClass; ++i) {
        widest = std::max(widest, gapsBetween(place, columns, path, i, i + 1).widest);
    }
    return widest;
}

/// The runs of blanks of `path` between two characters of the text (digits, colon, stop, comma), one of them
/// a digit: each as the indices of the characters before and after it.
std::vector<std::pair<std::size_t, std::size_t>> blanksBetweenCharacters(const std::vector<PathSymbol>& path) {
    const auto isCharacter = [&](std::size_t i) { return isTextCharacter(path[i].symbolClass); };
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        if (path[i].symbolClass != kSpaceClass || path[i - 1].symbolClass == kSpaceClass) {
            continue;
        }
        std::size_t after = i + 1;
        while (after < path.size() && path[after].symbolClass == kSpaceClass) {
            ++after;
        }
        if (after < path.size() && isCharacter(i - 1) && isCharacter(after) &&
            (isDigit(path[i - 1].symbolClass) || isDigit(path[after].symbolClass))) {
            runs.emplace_back(i - 1, after);
        }
    }
    return runs;
}

/// The rows that the ink of all the digits of `path` reaches.
ColumnInk digitRowsOf(const LinePlace& place, const std::vector<ColumnInk>& columns,
                      const std::vector<PathSymbol>& path) {
    ColumnInk digits;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isDigit(path[i].symbolClass)) {
            const auto [first, last] = symbolColumns(place, path, i);
            const ColumnInk digit = inkRowsIn(columns, first, last);
            if (digit.bottom >= 0) {
                digits.top = digits.top < 0 ? digit.top : std::min(digits.top, digit.top);
                digits.bottom = std::max(digits.bottom, digit.bottom);
            }
        }
    }
    return digits;
}

/// Replaces the blanks between the characters at `before` and `after` of `path` by a 1 over their steps,
/// as sure as they were; puts a 1 between them, sure, where they have no blank between.
void readBlanksAsOne(std::vector<PathSymbol>& path, std::size_t before, std::size_t after) {
    if (after == before + 1) {
        const int step = (path[before].lastStep + path[after].firstStep) / 2;
        path.insert(path.begin() + static_cast<std::ptrdiff_t>(after), PathSymbol{kDigit0Class + 1, 1, step, step});
        return;
    }
    PathSymbol one{kDigit0Class + 1, 1, path[before + 1].firstStep, path[after - 1].lastStep};
    for (std::size_t i = before + 1; i < after; ++i) {
        one.probability *= path[i].probability;
    }
    path.erase(path.begin() + static_cast<std::ptrdiff_t>(before) + 2,
               path.begin() + static_cast<std::ptrdiff_t>(after));
    path[before + 1] = one;
}

/// The index of the one piece of `pieces` whose columns lie within [from, to), when it is a bar (see
/// kMaxBarWidth) beside digits `height` rows high; nullopt when none or more lie there.
std::optional<std::size_t> loneBarWithin(const std::vector<Piece>& pieces, int from, int to, double height) {
    std::optional<std::size_t> found;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].box.left >= from && pieces[k].box.right <= to) {
            if (found) {
                return std::nullopt;
            }
            found = k;
        }
    }
    if (found && pieces[*found].box.width() > kMaxBarWidth * height) {
        return std::nullopt;
    }
    return found;
}

bool readsColon(const std::vector<PathSymbol>& path) {
    return std::any_of(path.begin(), path.end(),
                       [](const PathSymbol& symbol) { return symbol.symbolClass == kColonClass; });
}

/// Those of `pieces` that stand as `digits` (`height` rows high) do (kSameRows).
std::vector<Piece> piecesStandingAs(std::vector<Piece> pieces, const ColumnInk& digits, double height) {
    std::erase_if(pieces, [&](const Piece& piece) {
        return std::abs(piece.box.top - digits.top) > kSameRows * height ||
               std::abs(piece.box.bottom - 1 - digits.bottom) > kSameRows * height;
    });
    return pieces;
}

/// Where the smaller end (see SmallerEnd) of a line lies in its box, and the rows its ink reaches.
struct SmallerEndInk {
    int start = 0;   ///< its first column; the box's width when the line has none
    ColumnInk rows;  ///< -1 for both when it has none
};

SmallerEndInk smallerEndInkOf(const LinePlace& place, const std::vector<ColumnInk>& columns) {
    const int width = place.box.width();
    if (!std::isfinite(place.ink.smallerStart)) {
        return {width, {}};
    }
    const int x = static_cast<int>(std::lround(place.ink.pictureColumn(place.ink.smallerStart))) - place.box.left;
    const int start = std::clamp(x, 0, width);
    return {start, inkRowsIn(columns, start, width)};
}

/// The pieces of `place`'s ink that stand as `digits` (`height` rows high) do, and those of its smaller end
/// (see SmallerEnd) that stand as the smaller end's ink does: the digits and bars of a fraction drawn
/// smaller than the minutes and seconds.
std::vector<Piece> piecesStandingAsTheirDigits(const LinePlace& place, InkColumns& ink, const ColumnInk& digits,
                                               double height) {
    std::vector<Piece> standing = piecesStandingAs(ink.pieces(), digits, height);
    const SmallerEndInk smaller = smallerEndInkOf(place, ink.columns());
    if (smaller.rows.bottom < 0) {
        return standing;
    }
    std::erase_if(standing, [&](const Piece& piece) { return piece.box.left >= smaller.start; });
    for (const Piece& piece :
         piecesStandingAs(ink.pieces(), smaller.rows, smaller.rows.bottom - smaller.rows.top + 1)) {
        if (piece.box.left >= smaller.start) {
            standing.push_back(piece);
        }
    }
    return standing;
}

/// The bars of `standing` (pieces standing as digits `height` rows high do) that the network passed over
/// between two characters of `path` read side by side, as markBarsReadAsBlanks reads them: each as the
/// index of the character before it and its own. `read` tells the bars read already.
std::vector<std::pair<std::size_t, std::size_t>> barsPassedOver(const LinePlace& place,
                                                                const std::vector<ColumnInk>& columns,
                                                                const std::vector<PathSymbol>& path,
                                                                const std::vector<Piece>& standing,
                                                                const std::vector<bool>& read, double height) {
    // The gaps of the pairs without such a bar tell how far apart the line's characters stand.
    std::vector<std::pair<std::size_t, std::size_t>> candidates;
    int widestBetweenCharacters = 0;
    for (std::size_t before = 0; before + 1 < path.size(); ++before) {
        const std::size_t after = before + 1;
        if ((!isTextCharacter(path[before].symbolClass) && !isSign(path[before].symbolClass)) ||
            !isTextCharacter(path[after].symbolClass)) {
            continue;
        }
        const std::optional<std::size_t> bar =
            loneBarWithin(standing, centreColumn(place, path, before) + 1, centreColumn(place, path, after), height);
        if (!bar || read[*bar]) {
            widestBetweenCharacters =
                std::max(widestBetweenCharacters, gapsBetween(place, columns, path, before, after).widest);
        } else if (std::min(path[before].probability, path[after].probability) >= kSureBesidePassedBar) {
            candidates.emplace_back(before, *bar);
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> passed;
    for (const auto& [before, bar] : candidates) {
        const InkGaps left = gapsIn(columns, centreColumn(place, path, before), standing[bar].box.left);
        const InkGaps right = gapsIn(columns, standing[bar].box.right, centreColumn(place, path, before + 1));
        const int narrower = std::min(left.widest, right.widest);
        if (narrower > 0 && 2 * narrower >= widestBetweenCharacters) {
            passed.emplace_back(before, bar);
        }
    }
    return passed;
}

/// The column at the middle of `box`.
int centreOf(const PixelBox& box) { return (box.left + box.right) / 2; }

/// Whether each piece of `standing` is `read` already or holds the centre of a symbol of `path` other
/// than a blank.
bool everyPieceRead(const LinePlace& place, const std::vector<PathSymbol>& path, const std::vector<Piece>& standing,
                    const std::vector<bool>& read) {
    for (std::size_t k = 0; k < standing.size(); ++k) {
        bool found = read[k];
        for (std::size_t i = 0; i < path.size() && !found; ++i) {
            const int x = centreColumn(place, path, i);
            found = path[i].symbolClass != kSpaceClass && standing[k].box.left <= x && x < standing[k].box.right;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace

void markBarsReadAsBlanks(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    const std::vector<std::pair<std::size_t, std::size_t>> runs = blanksBetweenCharacters(path);
    std::size_t first = 0;
    while (first < path.size() && path[first].symbolClass == kSpaceClass) {
        ++first;
    }
    const bool startsWithDigit = first < path.size() && isDigit(path[first].symbolClass);
    // Only a line that reads a colon can be a clock, and is worth looking for a bar passed over in.
    const bool lineReadsColon = readsColon(path);
    if (runs.empty() && !lineReadsColon) {
        return;
    }
    const ColumnInk digits = digitRowsOf(place, ink.columns(), path);
    if (digits.bottom < 0) {
        return;
    }
    const double height = digits.bottom - digits.top + 1;
    const std::vector<Piece> standing = piecesStandingAsTheirDigits(place, ink, digits, height);
    const auto centre = [&](std::size_t i) {
        return boxColumn(place, (path[i].firstStep + path[i].lastStep + 1) / 2.0);
    };
    std::vector<std::pair<std::size_t, std::size_t>> barRuns;
    std::vector<bool> read(standing.size(), false);
    std::optional<std::size_t> leadingBar;
    if (startsWithDigit) {
        leadingBar = loneBarWithin(standing, 0, centre(first), height);
        if (leadingBar) {
            read[*leadingBar] = true;
        }
    }
    for (const auto& [before, after] : runs) {
        if (const std::optional<std::size_t> bar = loneBarWithin(standing, centre(before) + 1, centre(after), height)) {
            barRuns.emplace_back(before, after);
            read[*bar] = true;
        }
    }
    const std::vector<ColumnInk>& columns = ink.columns();
    if (lineReadsColon) {
        for (const auto& [before, bar] : barsPassedOver(place, columns, path, standing, read, height)) {
            barRuns.emplace_back(before, before + 1);
            read[bar] = true;
        }
    }
    std::sort(barRuns.begin(), barRuns.end());
    // A leading bar is read in a line that shows the network missing a bar between its characters, or
    // where it stands as close to the first digit as the text's characters stand to each other.
    const bool leadingBarClose =
        leadingBar && gapsIn(columns, centreOf(standing[*leadingBar].box), centre(first)).widest <=
                          widestGapInsideText(place, columns, path, first);
    if ((barRuns.empty() && !leadingBarClose) || !everyPieceRead(place, path, standing, read)) {
        return;
    }
    for (auto run = barRuns.rbegin(); run != barRuns.rend(); ++run) {
        readBlanksAsOne(path, run->first, run->second);
    }
    if (leadingBar) {
        const int step = std::max(0, path[first].firstStep - 1);
        path.insert(path.begin() + static_cast<std::ptrdiff_t>(first), PathSymbol{kDigit0Class + 1, 1, step, step});
    }
}

namespace {

/// The index of the nearest symbol of `path` other than a blank before the one at `index`; path.size()
/// where there is none.
std::size_t nearestSymbolBefore(const std::vector<PathSymbol>& path, std::size_t index) {
    while (index-- > 0) {
        if (path[index].symbolClass != kSpaceClass) {
            return index;
        }
    }
    return path.size();
}

/// The index of the nearest symbol of `path` other than a blank after the one at `index`; path.size()
/// where there is none.
std::size_t nearestSymbolAfter(const std::vector<PathSymbol>& path, std::size_t index) {
    while (++index < path.size() && path[index].symbolClass == kSpaceClass) {
    }
    return index;
}

/// The widest gap in the ink between two characters of the text (digits, colon, stop, comma) of `path`
/// read side by side; -1 when none are.
int widestGapBetweenCharacters(const LinePlace& place, const std::vector<ColumnInk>& columns,
                               const std::vector<PathSymbol>& path) {
    int widest = -1;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (isTextCharacter(path[i].symbolClass) && isTextCharacter(path[i + 1].symbolClass)) {
            widest = std::max(widest, gapsBetween(place, columns, path, i, i + 1).widest);
        }
    }
    return widest;
}

}  // namespace

void markBarGlyphsAsOnes(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    const auto isCharacterAt = [&](std::size_t i) { return i < path.size() && isTextCharacter(path[i].symbolClass); };
    const auto symbolBefore = [&](std::size_t i) { return nearestSymbolBefore(path, i); };
    const auto symbolAfter = [&](std::size_t i) { return nearestSymbolAfter(path, i); };
    std::vector<std::size_t> glyphs;
    for (std::size_t i = 0; readsColon(path) && i < path.size(); ++i) {
        const std::size_t before = symbolBefore(i);
        const std::size_t after = symbolAfter(i);
        const bool isGlyph = path[i].symbolClass == kOtherGlyphClass || path[i].symbolClass == kIconClass;
        if (isGlyph && (isCharacterAt(before) || isCharacterAt(after)) &&
            (isCharacterAt(before) || before == path.size()) && (isCharacterAt(after) || after == path.size())) {
            glyphs.push_back(i);
        }
    }
    if (glyphs.empty()) {
        return;
    }
    const std::vector<ColumnInk>& columns = ink.columns();
    // A bar in a fraction drawn smaller than the minutes and seconds ("9:58.41" with ".41" small) stands as
    // the fraction's ink does.
    const SmallerEndInk smallerEnd = smallerEndInkOf(place, columns);
    const ColumnInk allDigits = digitRowsOf(place, columns, path);
    const int widestBetweenCharacters = widestGapBetweenCharacters(place, columns, path);
    const std::vector<Piece>& pieces = ink.pieces();
    for (const std::size_t i : glyphs) {
        const ColumnInk& digits = centreColumn(place, path, i) >= smallerEnd.start ? smallerEnd.rows : allDigits;
        if (digits.bottom < 0) {
            continue;
        }
        const double height = digits.bottom - digits.top + 1;
        const auto [first, last] = symbolColumns(place, path, i);
        const std::optional<std::size_t> lone = loneBarWithin(pieces, first, last, height);
        if (!lone || std::abs(pieces[*lone].box.top - digits.top) > kSameRows * height ||
            std::abs(pieces[*lone].box.bottom - 1 - digits.bottom) > kSameRows * height) {
            continue;
        }
        const PixelBox& bar = pieces[*lone].box;
        const std::size_t before = symbolBefore(i);
        const std::size_t after = symbolAfter(i);
        const auto close = [&](int gap) { return gap <= kOneSpacing * widestBetweenCharacters; };
        const bool closeBefore =
            before == path.size() || close(gapsIn(columns, centreColumn(place, path, before), bar.left).widest);
        const bool closeAfter =
            after == path.size() || close(gapsIn(columns, bar.right, centreColumn(place, path, after)).widest);
        if (closeBefore && closeAfter) {
            path[i].symbolClass = kDigit0Class + 1;
        }
    }
}

void markPassedOverStops(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    const auto colon = std::find_if(path.begin(), path.end(),
                                    [](const PathSymbol& symbol) { return symbol.symbolClass == kColonClass; });
    const bool readsMark = std::any_of(path.begin(), path.end(), [](const PathSymbol& symbol) {
        return symbol.symbolClass == kFullStopClass || symbol.symbolClass == kCommaClass;
    });
    if (colon == path.end() || readsMark) {
        return;
    }
    std::optional<ColumnInk> digits;
    for (auto i = static_cast<std::size_t>(colon - path.begin()) + 1; i + 1 < path.size(); ++i) {
        if (!isDigit(path[i].symbolClass) || !isDigit(path[i + 1].symbolClass) ||
            std::min(path[i].probability, path[i + 1].probability) < kSureBesidePassedBar) {
            continue;
        }
        if (!digits) {
            digits = digitRowsOf(place, ink.columns(), path);
        }
        const double height = digits->bottom - digits->top + 1;
        const int from = centreColumn(place, path, i);
        const int to = centreColumn(place, path, i + 1);
        std::vector<Piece> marks = marksIn(ink.mask(), from + 1, to, place.box.height());
        std::erase_if(marks, [&](const Piece& mark) { return mark.box.left <= from || mark.box.right > to; });
        if (marks.size() != 1 || digits->bottom < 0) {
            continue;
        }
        const PixelBox& mark = marks[0].box;
        if (mark.height() <= kMaxStopShare * height && mark.width() <= kMaxStopShare * height &&
            mark.height() <= 2 * mark.width() && std::abs(mark.bottom - 1 - digits->bottom) <= kSameRows * height) {
            const int step = (path[i].lastStep + path[i + 1].firstStep) / 2;
            path.insert(path.begin() + static_cast<std::ptrdiff_t>(i) + 1, PathSymbol{kFullStopClass, 1, step, step});
            return;
        }
    }
}

void joinSignsToTheirDigits(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    std::size_t sign = 0;
    while (sign < path.size() && (path[sign].symbolClass == kSpaceClass || path[sign].symbolClass == kIconClass)) {
        ++sign;
    }
    std::size_t digit = sign + 1;
    while (digit < path.size() && path[digit].symbolClass == kSpaceClass) {
        ++digit;
    }
    if (digit >= path.size() || digit == sign + 1 || !isSign(path[sign].symbolClass) ||
        !isDigit(path[digit].symbolClass)) {
        return;
    }
    const std::vector<ColumnInk>& columns = ink.columns();
    const int widestInside = widestGapInsideText(place, columns, path, digit);
    if (widestInside >= 0 && gapsBetween(place, columns, path, sign, digit).widest <= widestInside) {
        path.erase(path.begin() + static_cast<std::ptrdiff_t>(sign) + 1,
                   path.begin() + static_cast<std::ptrdiff_t>(digit));
    }
}

namespace {

/// Whether the middle column of `box` lies in the columns [first, last) of a symbol (see symbolColumns).
bool standsInColumns(const PixelBox& box, std::pair<int, int> columns) {
    const int middle = (box.left + box.right) / 2;
    return middle >= columns.first && middle < columns.second;
}

/// The box of the tallest piece of `pieces` whose middle column lies in the columns of the symbol at `index`
/// of `path` (see symbolColumns); nullopt when none does.
std::optional<PixelBox> tallestPieceOf(const LinePlace& place, const std::vector<Piece>& pieces,
                                       const std::vector<PathSymbol>& path, std::size_t index) {
    const std::pair<int, int> columns = symbolColumns(place, path, index);
    std::optional<PixelBox> tallest;
    for (const Piece& piece : pieces) {
        if (standsInColumns(piece.box, columns) && (!tallest || piece.box.height() > tallest->height())) {
            tallest = piece.box;
        }
    }
    return tallest;
}

/// The middle of a box, in columns.
double middleOf(const PixelBox& box) { return (box.left + box.right) / 2.0; }

/// The index of the colon of `path[from, to)` with a digit before it and two after; nullopt when none.
std::optional<std::size_t> colonOfFields(const std::vector<PathSymbol>& path, std::size_t from, std::size_t to) {
    for (std::size_t i = from + 1; i + 2 < to; ++i) {
        if (standsBetweenDigits(path, i, kColonClass) && isDigit(path[i + 2].symbolClass)) {
            return i;
        }
    }
    return std::nullopt;
}

/// Whether the digits about the colon at `colon` of `path` stand as a monospaced font's do
/// (kMonospacedColonPitches), each digit's ink its tallest piece.
bool standsMonospaced(const LinePlace& place, const std::vector<Piece>& pieces, const std::vector<PathSymbol>& path,
                      std::size_t colon) {
    const std::optional<PixelBox> before = tallestPieceOf(place, pieces, path, colon - 1);
    const std::optional<PixelBox> after = tallestPieceOf(place, pieces, path, colon + 1);
    const std::optional<PixelBox> next = tallestPieceOf(place, pieces, path, colon + 2);
    if (!before || !after || !next || middleOf(*next) <= middleOf(*after)) {
        return false;
    }
    return middleOf(*after) - middleOf(*before) >= kMonospacedColonPitches * (middleOf(*next) - middleOf(*after));
}

/// The median width of the digits of `path[from, to)` other than 1s, each its tallest piece; nullopt when it
/// has none.
std::optional<int> digitWidthOf(const LinePlace& place, const std::vector<Piece>& pieces,
                                const std::vector<PathSymbol>& path, std::size_t from, std::size_t to) {
    std::vector<int> widths;
    for (std::size_t i = from; i < to; ++i) {
        if (isDigit(path[i].symbolClass) && path[i].symbolClass != kDigit0Class + 1) {
            if (const std::optional<PixelBox> digit = tallestPieceOf(place, pieces, path, i)) {
                widths.push_back(digit->width());
            }
        }
    }
    if (widths.empty()) {
        return std::nullopt;
    }
    std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
    return widths[widths.size() / 2];
}

/// The width of the widest dash (see readLongSignsOfMonospacedTextAsHyphens) whose middle lies in the columns
/// of the sign at `sign` of `path`, beside digits `digitHeight` rows high; 0 when none.
int signDashWidth(const LinePlace& place, const std::vector<Piece>& pieces, const std::vector<PathSymbol>& path,
                  std::size_t sign, int digitHeight) {
    const std::pair<int, int> columns = symbolColumns(place, path, sign);
    int widest = 0;
    for (const Piece& piece : pieces) {
        if (standsInColumns(piece.box, columns) && piece.box.width() > piece.box.height() &&
            piece.box.height() <= kMaxMarkShare * digitHeight) {
            widest = std::max(widest, piece.box.width());
        }
    }
    return widest;
}

}  // namespace

void readLongSignsOfMonospacedTextAsHyphens(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    for (std::size_t sign = 0; sign < path.size(); ++sign) {
        if (!isSign(path[sign].symbolClass) || path[sign].symbolClass == kSignClass) {
            continue;
        }
        std::size_t from = sign + 1;
        while (from < path.size() && path[from].symbolClass == kSpaceClass) {
            ++from;
        }
        std::size_t to = from;
        while (to < path.size() && isTextCharacter(path[to].symbolClass)) {
            ++to;
        }
        if (from == to || !isDigit(path[from].symbolClass)) {
            continue;
        }
        const std::optional<std::size_t> colon = colonOfFields(path, from, to);
        if (!colon) {
            continue;
        }
        // The line's pieces are gathered only for a sign before a clock time's fields.
        const std::vector<Piece>& pieces = ink.pieces();
        if (!standsMonospaced(place, pieces, path, *colon)) {
            continue;
        }
        // The minutes and seconds: a fraction may be drawn smaller.
        const std::optional<int> digitWidth = digitWidthOf(place, pieces, path, from, *colon + 3);
        const ColumnInk rows = digitRowsOf(place, ink.columns(), path);
        if (digitWidth && rows.bottom >= 0 &&
            signDashWidth(place, pieces, path, sign, rows.bottom - rows.top + 1) >= kLongSignShare * *digitWidth) {
            path[sign].symbolClass = kSignClass;
        }
    }
}

namespace {

/// Joins the text of `path[from, to)` as joinWidelySpacedCharacters says.
void joinTextSpacedWide(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path, std::size_t from,
                        std::size_t to) {
    std::vector<std::pair<std::size_t, std::size_t>> blanks;
    std::vector<std::pair<std::size_t, std::size_t>> touching;
    int colons = 0;
    std::size_t previous = to;
    for (std::size_t i = from; i < to; ++i) {
        if (path[i].symbolClass == kSpaceClass) {
            continue;
        }
        colons += path[i].symbolClass == kColonClass ? 1 : 0;
        if (previous != to) {
            (previous + 1 == i ? touching : blanks).emplace_back(previous, i);
        }
        previous = i;
    }
    if (colons != 1 || blanks.empty() || touching.empty()) {
        return;
    }
    const std::vector<ColumnInk>& columns = ink.columns();
    int widestInside = 0;
    for (const auto& [before, after] : touching) {
        widestInside = std::max(widestInside, gapsBetween(place, columns, path, before, after).widest);
    }
    for (const auto& [before, after] : blanks) {
        const InkGaps gaps = gapsBetween(place, columns, path, before, after);
        if (gaps.count != 1 || gaps.widest > widestInside + kSpacingSlack * place.ink.height) {
            return;
        }
    }
    for (auto run = blanks.rbegin(); run != blanks.rend(); ++run) {
        path.erase(path.begin() + static_cast<std::ptrdiff_t>(run->first) + 1,
                   path.begin() + static_cast<std::ptrdiff_t>(run->second));
    }
}

}  // namespace

void joinWidelySpacedCharacters(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path) {
    // Texts are joined from the last, so that the indices of those before stay as they are.
    std::size_t end = path.size();
    for (std::size_t i = path.size(); i-- > 0;) {
        const int symbolClass = path[i].symbolClass;
        if (symbolClass != kSpaceClass && !isTextCharacter(symbolClass)) {
            joinTextSpacedWide(place, ink, path, i + 1, end);
            end = i;
        }
    }
    joinTextSpacedWide(place, ink, path, 0, end);
}

void readLettersOInClockLeadsAsZeros(std::vector<PathSymbol>& path) {
    const auto isLetterO = [](int symbolClass) {
        return symbolClass == kLetterOClass || symbolClass == kLetterOClass + 1;
    };
    for (std::size_t colon = 1; colon + 2 < path.size(); ++colon) {
        if (path[colon].symbolClass != kColonClass || !isDigit(path[colon + 1].symbolClass) ||
            !isDigit(path[colon + 2].symbolClass)) {
            continue;
        }
        std::size_t lead = colon;
        while (lead > 0 && colon - lead < 3 &&
               (isDigit(path[lead - 1].symbolClass) || isLetterO(path[lead - 1].symbolClass))) {
            --lead;
        }
        for (std::size_t i = lead; i < colon; ++i) {
            if (isLetterO(path[i].symbolClass)) {
                path[i].symbolClass = kDigit0Class;
            }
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

void markUnreadEnds(UnreadInk unread, const InkSpan& ink, std::vector<PathSymbol>& path) {
    if (unread.atStart) {
        const int step = static_cast<int>(std::floor(ink.left / kWidthStep));
        path.insert(path.begin(), PathSymbol{kOtherGlyphClass, 1, step, step});
    }
    if (unread.atEnd) {
        const int step = std::max(0, static_cast<int>(std::ceil(ink.right / kWidthStep)) - 1);
        path.push_back(PathSymbol{kOtherGlyphClass, 1, step, step});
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
