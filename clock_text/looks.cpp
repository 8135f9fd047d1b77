#include "clock_text/looks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace trr::clock_text {

bool holdsMoreThanTwoLevels(const GreyView& grey) {
    const std::size_t size = static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height);
    const std::uint8_t* const end = grey.pixels + size;
    if (size == 0) {
        return false;
    }
    const std::uint8_t first = grey.pixels[0];
    const std::uint8_t* other = std::find_if(grey.pixels, end, [first](std::uint8_t level) { return level != first; });
    if (other == end) {
        return false;
    }
    const std::uint8_t second = *other;
    return std::find_if(other, end, [=](std::uint8_t level) { return level != first && level != second; }) != end;
}

double overlapOf(const PixelBox& a, const PixelBox& b) {
    const int width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    const double both = static_cast<double>(width) * height;
    const double either =
        static_cast<double>(a.width()) * a.height() + static_cast<double>(b.width()) * b.height() - both;
    return both / either;
}

TextLine withInkOfTheFirstLook(TextLine line, const std::vector<TextLine>& firstLines) {
    const PixelBox found = line.box;
    const double tolerance = kSameRowShare * found.height();
    for (const TextLine& firstLine : firstLines) {
        const PixelBox& first = firstLine.box;
        const bool sameRow =
            std::abs(first.top - found.top) <= tolerance && std::abs(first.bottom - found.bottom) <= tolerance;
        const bool reachesIn = first.left < found.right && found.left < first.right;
        if (sameRow && reachesIn) {
            line.box.left = std::min(line.box.left, first.left);
            line.box.right = std::max(line.box.right, first.right);
            line.holdsColonMark = line.holdsColonMark || firstLine.holdsColonMark;
        }
    }
    return line;
}

bool isFoundAgain(const PixelBox& found, const PixelBox& readBefore, int slack) {
    const auto near = [slack](int a, int b) { return std::abs(a - b) <= slack; };
    return near(found.left, readBefore.left) && near(found.top, readBefore.top) &&
           near(found.right, readBefore.right) && near(found.bottom, readBefore.bottom);
}

LineRows lineRowsOf(const GreyView& grey, const PixelBox& line) {
    const int height = line.height();
    const int margin = static_cast<int>(std::lround(kVerticalMargin * height));
    const int side = static_cast<int>(std::lround(kWideMargin * height));
    const double leastMargin = kMinTrainedMargin * height;
    const bool rowsCut = std::min(line.top, grey.height - line.bottom) < leastMargin;
    const bool sidesCut = std::min(line.left, grey.width - line.right) < kHorizontalMargin * height;
    const std::optional<LineGrey> around = lineGreyAround(grey, line);
    const auto background = static_cast<std::uint8_t>(
        around ? std::lround(around->background)
               : grey.at(std::clamp(line.left, 0, grey.width - 1), std::clamp(line.top, 0, grey.height - 1)));
    // Where the margins are whole, the rows reach as far as the picture does.
    const PixelBox crop{sidesCut ? line.left - side : std::max(0, line.left - side),
                        rowsCut ? line.top - margin : std::max(0, line.top - margin),
                        sidesCut ? line.right + side : std::min(grey.width, line.right + side),
                        rowsCut ? line.bottom + margin : std::min(grey.height, line.bottom + margin)};
    LineRows rows;
    rows.top = crop.top;
    rows.left = crop.left;
    rows.box = {line.left - crop.left, line.top - crop.top, line.right - crop.left, line.bottom - crop.top};
    // Cut at a side alone, a line reads as it did: the reader pads its sides with its edge columns, and over
    // the dev sets such lines read nothing more on their background, at the cost of a reading each.
    rows.marginsCut = rowsCut;
    rows.picture.width = crop.width();
    rows.picture.height = crop.height();
    rows.picture.pixels.assign(static_cast<std::size_t>(crop.width()) * crop.height(), background);
    const int firstColumn = std::max(0, crop.left);
    const int columns = std::min(grey.width, crop.right) - firstColumn;
    for (int y = std::max(0, crop.top); y < std::min(grey.height, crop.bottom); ++y) {
        std::copy_n(grey.pixels + static_cast<std::size_t>(y) * grey.width + firstColumn, columns,
                    rows.picture.pixels.begin() + static_cast<std::ptrdiff_t>(y - crop.top) * crop.width() +
                        (firstColumn - crop.left));
    }
    return rows;
}

namespace {

/// The pixels of a `width` x `height` area, row by row: stroke, or background not yet reached by a region.
enum class Pixel : std::uint8_t { unreached, stroke, reached };

/// The pixels (indices into `pixels`) of each region of unreached background of `pixels` that reaches no
/// edge of its area and whose bounding box spans at most `widest` across its shorter side, four-connected.
/// Marks every region reached.
std::vector<std::size_t> thinEnclosedRegions(std::vector<Pixel>& pixels, int width, int height, double widest) {
    std::vector<std::size_t> found;
    std::vector<std::size_t> region;
    for (std::size_t start = 0; start < pixels.size(); ++start) {
        if (pixels[start] != Pixel::unreached) {
            continue;
        }
        region.assign(1, start);
        pixels[start] = Pixel::reached;
        bool enclosed = true;
        PixelBox bounds{width, height, 0, 0};
        const auto reach = [&](bool inside, std::size_t neighbour) {
            if (inside && pixels[neighbour] == Pixel::unreached) {
                pixels[neighbour] = Pixel::reached;
                region.push_back(neighbour);
            }
        };
        for (std::size_t next = 0; next < region.size(); ++next) {
            const std::size_t at = region[next];
            const int x = static_cast<int>(at % width);
            const int y = static_cast<int>(at / width);
            bounds = {std::min(bounds.left, x), std::min(bounds.top, y), std::max(bounds.right, x + 1),
                      std::max(bounds.bottom, y + 1)};
            enclosed = enclosed && x > 0 && y > 0 && x + 1 < width && y + 1 < height;
            reach(x > 0, at - 1);
            reach(x + 1 < width, at + 1);
            reach(y > 0, at - width);
            reach(y + 1 < height, at + width);
        }
        if (enclosed && std::min(bounds.width(), bounds.height()) <= widest) {
            found.insert(found.end(), region.begin(), region.end());
        }
    }
    return found;
}

/// The level of the ink in `box` of `picture` farthest from the background, on the ink's side of it.
int farthestInkLevel(const GreyView& picture, const PixelBox& box, bool inkIsDark) {
    int level = inkIsDark ? kWhite : 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            level = inkIsDark ? std::min<int>(level, picture.at(x, y)) : std::max<int>(level, picture.at(x, y));
        }
    }
    return level;
}

}  // namespace

std::optional<GreyImage> withHollowsFilled(const LineRows& rows) {
    const GreyView picture = rows.picture.view();
    const PixelBox& box = rows.box;
    const std::optional<LineGrey> around = lineGreyAround(picture, box);
    if (!around || box.width() <= 0 || box.height() <= 0) {
        return std::nullopt;
    }
    const bool dark = around->inkIsDark;
    const int inkLevel = farthestInkLevel(picture, box, dark);
    const double strokeReach =
        kHollowStrokeShare * (dark ? around->background - inkLevel : inkLevel - around->background);
    if (strokeReach <= 0) {
        return std::nullopt;
    }
    const int margin = static_cast<int>(std::lround(kVerticalMargin * box.height()));
    const PixelBox area{std::max(0, box.left - margin), std::max(0, box.top - margin),
                        std::min(picture.width, box.right + margin), std::min(picture.height, box.bottom + margin)};
    std::vector<Pixel> pixels(static_cast<std::size_t>(area.width()) * area.height(), Pixel::unreached);
    std::size_t strokes = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const double away = dark ? around->background - picture.at(x, y) : picture.at(x, y) - around->background;
            if (away >= strokeReach) {
                pixels[static_cast<std::size_t>(y - area.top) * area.width() + (x - area.left)] = Pixel::stroke;
                ++strokes;
            }
        }
    }
    const std::vector<std::size_t> hollows =
        thinEnclosedRegions(pixels, area.width(), area.height(), kMaxHollowWidth * box.height());
    if (hollows.empty() || hollows.size() < strokes) {
        return std::nullopt;
    }
    GreyImage filled = rows.picture;
    for (const std::size_t at : hollows) {
        const int x = area.left + static_cast<int>(at % area.width());
        const int y = area.top + static_cast<int>(at / area.width());
        filled.pixels[static_cast<std::size_t>(y) * filled.width + x] = static_cast<std::uint8_t>(inkLevel);
    }
    return filled;
}

}  // namespace trr::clock_text
