#include "clock_text/looks.h"

#include <algorithm>
#include <array>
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

/// The pixels of a `width` x `height` area, row by row: stroke or background.
enum class Pixel : std::uint8_t { background, stroke };

/// A run of background pixels in one row of an area, and the run it joins a region through.
struct BackgroundRun {
    int row = 0;
    int first = 0;  ///< its first column
    int end = 0;    ///< the column after its last
    std::size_t joined = 0;
};

/// The run that stands for the region of `runs[run]`, all of whose runs join it.
std::size_t regionOf(std::vector<BackgroundRun>& runs, std::size_t run) {
    while (runs[run].joined != run) {
        runs[run].joined = runs[runs[run].joined].joined;
        run = runs[run].joined;
    }
    return run;
}

/// The runs of background of `pixels`, row by row, each joined to the runs of the row above that share a
/// column with it (four-connected): a line's background is a few long runs a row, not thousands of pixels to
/// walk one by one.
std::vector<BackgroundRun> joinedBackgroundRuns(const std::vector<Pixel>& pixels, int width, int height) {
    std::vector<BackgroundRun> runs;
    std::size_t rowAbove = 0;  // the first run of the row above
    for (int y = 0; y < height; ++y) {
        const std::size_t rowStart = runs.size();
        const Pixel* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * width;
        std::size_t above = rowAbove;
        for (int x = 0; x < width;) {
            if (row[x] == Pixel::stroke) {
                ++x;
                continue;
            }
            BackgroundRun run{y, x, x, runs.size()};
            while (run.end < width && row[run.end] == Pixel::background) {
                ++run.end;
            }
            runs.push_back(run);
            // The runs above, left to right: one that ends before this run starts ends before the next too.
            while (above < rowStart && runs[above].end <= run.first) {
                ++above;
            }
            for (std::size_t other = above; other < rowStart && runs[other].first < run.end; ++other) {
                runs[regionOf(runs, other)].joined = regionOf(runs, runs.size() - 1);
            }
            x = run.end;
        }
        rowAbove = rowStart;
    }
    return runs;
}

/// The pixels (indices into `pixels`) of each region of background of `pixels` that reaches no edge of its
/// area and whose bounding box spans at most `widest` across its shorter side, four-connected.
std::vector<std::size_t> thinEnclosedRegions(const std::vector<Pixel>& pixels, int width, int height,
                                             double widest) {
    std::vector<BackgroundRun> runs = joinedBackgroundRuns(pixels, width, height);
    std::vector<PixelBox> bounds(runs.size(), PixelBox{width, height, 0, 0});
    std::vector<bool> enclosed(runs.size(), true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const BackgroundRun& run = runs[i];
        const std::size_t region = regionOf(runs, i);
        PixelBox& box = bounds[region];
        box = {std::min(box.left, run.first), std::min(box.top, run.row), std::max(box.right, run.end),
               std::max(box.bottom, run.row + 1)};
        enclosed[region] =
            enclosed[region] && run.first > 0 && run.row > 0 && run.end < width && run.row + 1 < height;
    }
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t region = regionOf(runs, i);
        if (enclosed[region] && std::min(bounds[region].width(), bounds[region].height()) <= widest) {
            const std::size_t rowStart = static_cast<std::size_t>(runs[i].row) * static_cast<std::size_t>(width);
            for (int x = runs[i].first; x < runs[i].end; ++x) {
                found.push_back(rowStart + static_cast<std::size_t>(x));
            }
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
    // Whether a pixel is stroke depends on its level alone: told once a level, not once a pixel.
    std::array<Pixel, kGreyLevels> levelPixels{};
    for (int level = 0; level < kGreyLevels; ++level) {
        const double away = dark ? around->background - level : level - around->background;
        levelPixels[static_cast<std::size_t>(level)] = away >= strokeReach ? Pixel::stroke : Pixel::background;
    }
    std::vector<Pixel> pixels(static_cast<std::size_t>(area.width()) * area.height());
    std::size_t strokes = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const Pixel pixel = levelPixels[picture.at(x, y)];
            pixels[static_cast<std::size_t>(y - area.top) * area.width() + (x - area.left)] = pixel;
            strokes += pixel == Pixel::stroke ? 1 : 0;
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
