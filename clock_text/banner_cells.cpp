#include "clock_text/banner_cells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

namespace trr::clock_text {
namespace {

/// Lines whose heights differ by at most this many pixels are the same character drawn in different places.
constexpr int kHeightSlack = 1;
/// Tops within this many pixels of a multiple of the pitch lie on it (anti-aliasing shifts an edge a pixel).
constexpr int kPitchSlack = 1;
/// The widths of terminal fonts' cells, as shares of their heights.
constexpr double kMinCellAspect = 0.35;
constexpr double kMaxCellAspect = 0.8;
/// Grey levels that ink must stand apart from the background: less is no contrast.
constexpr int kMinContrast = 32;
/// Cells of margin around a banner on its picture, so that its ink stands clear of the edges.
constexpr int kMarginCells = 2;
/// The share of the pixels farthest from the background whose distance sets the ink's contrast.
constexpr std::size_t kFarthestShare = 100;
/// Rows further apart than this many times the height of their characters are lines of a page, not a banner.
constexpr double kMaxPitchOfHeight = 2.5;
/// The blur of a banner's picture, in cells' heights: a cell's corners rounded off, and a cross of five cells
/// made a dot.
constexpr double kBlurOfCellHeight = 1.0 / 3;
/// A cell holds ink when its ink covers at least this share of what the cell covered most does.
constexpr int kLitShareOfMost = 3;
/// Pixels of margin around the picture seen from afar, so that its ink stands clear of the edges.
constexpr int kFarMargin = 2;
/// The share of a pixel seen from afar that ink must cover to make it full ink: a stroke a third as thick as
/// the pixel is wide is as dark as a block.
constexpr double kFarFullInkShare = 0.3;
/// The fewest lit cells around a cross's middle: four arms, or more for a block of 3 x 3.
constexpr int kMinCrossArms = 4;

/// One byte a pixel, 1 where `grey` holds ink: pixels further from the picture's median grey than half the
/// distance of its farthest one percent. Empty when the picture has no contrast.
std::vector<std::uint8_t> inkMask(const GreyView& grey) {
    const std::size_t size = static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height);
    std::array<std::size_t, kGreyLevels> levels{};
    for (std::size_t i = 0; i < size; ++i) {
        ++levels[grey.pixels[i]];
    }
    std::size_t seen = 0;
    int median = 0;
    while (median < kWhite && (seen += levels[median]) * 2 < size) {
        ++median;
    }
    std::array<std::size_t, kGreyLevels> distances{};
    for (int level = 0; level < kGreyLevels; ++level) {
        distances[std::abs(level - median)] += levels[level];
    }
    int farthest = kWhite;
    for (std::size_t beyond = distances[farthest]; farthest > 0 && beyond * kFarthestShare < size;) {
        beyond += distances[--farthest];
    }
    if (farthest < kMinContrast) {
        return {};
    }
    std::vector<std::uint8_t> mask(size);
    for (std::size_t i = 0; i < size; ++i) {
        mask[i] = std::abs(grey.pixels[i] - median) * 2 > farthest ? 1 : 0;
    }
    return mask;
}

/// The offset in 0..pitch-1 where `profile` summed every `pitch` entries is least: where grid lines fall.
int leastInkOffset(const std::vector<long>& profile, int pitch) {
    int best = 0;
    double bestMean = 0;
    for (int offset = 0; offset < pitch; ++offset) {
        long sum = 0;
        int count = 0;
        for (std::size_t i = offset; i < profile.size(); i += pitch) {
            sum += profile[i];
            ++count;
        }
        const double mean = count == 0 ? 0.0 : static_cast<double>(sum) / count;
        if (offset == 0 || mean < bestMean) {
            best = offset;
            bestMean = mean;
        }
    }
    return best;
}

/// The weights of a Gaussian of `sigma` pixels, 3 sigma to each side, summing to 1.
std::vector<float> gaussianKernel(double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float total = 0;
    for (int i = -radius; i <= radius; ++i) {
        total += kernel[i + radius] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    }
    for (float& weight : kernel) {
        weight /= total;
    }
    return kernel;
}

/// `image` blurred by a Gaussian of `sigma` pixels, its edges repeated outwards. Each pass adds one tap over a
/// whole row at a time, which the compiler vectorises.
GreyImage blurred(const GreyImage& image, double sigma) {
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = static_cast<int>(kernel.size() / 2);
    const int width = image.width;
    const int height = image.height;
    const auto index = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
    std::vector<float> across(image.pixels.size(), 0.0F);
    std::vector<float> padded(static_cast<std::size_t>(width + 2 * radius));
    for (int y = 0; y < height; ++y) {
        for (int x = -radius; x < width + radius; ++x) {
            padded[x + radius] = image.pixels[index(std::clamp(x, 0, width - 1), y)];
        }
        float* out = across.data() + index(0, y);
        for (std::size_t i = 0; i < kernel.size(); ++i) {
            const float* in = padded.data() + i;
            for (int x = 0; x < width; ++x) {
                out[x] += kernel[i] * in[x];
            }
        }
    }
    GreyImage result{width, height, std::vector<std::uint8_t>(image.pixels.size())};
    std::vector<float> sums(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0F);
        for (int i = -radius; i <= radius; ++i) {
            const float* in = across.data() + index(0, std::clamp(y + i, 0, height - 1));
            for (int x = 0; x < width; ++x) {
                sums[x] += kernel[i + radius] * in[x];
            }
        }
        for (int x = 0; x < width; ++x) {
            result.pixels[index(x, y)] = static_cast<std::uint8_t>(std::clamp(sums[x] + 0.5F, 0.0F, float{kWhite}));
        }
    }
    return result;
}

}  // namespace

std::optional<int> bannerRowPitch(const std::vector<TextLine>& firstLines) {
    if (firstLines.size() < static_cast<std::size_t>(kMinBannerLines)) {
        return std::nullopt;
    }
    std::vector<int> heights;
    heights.reserve(firstLines.size());
    for (const TextLine& line : firstLines) {
        heights.push_back(line.box.height());
    }
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    const int height = *middle;
    std::vector<int> tops;
    for (const TextLine& line : firstLines) {
        if (std::abs(line.box.height() - height) <= kHeightSlack) {
            tops.push_back(line.box.top);
        }
    }
    if (tops.size() < static_cast<std::size_t>(kMinBannerLines)) {
        return std::nullopt;
    }
    std::sort(tops.begin(), tops.end());
    std::vector<int> rows{tops.front()};
    for (const int top : tops) {
        if (top - rows.back() > kPitchSlack) {
            rows.push_back(top);
        }
    }
    if (rows.size() < static_cast<std::size_t>(kMinBannerRows)) {
        return std::nullopt;
    }
    int closest = rows[1] - rows[0];
    for (std::size_t i = 1; i < rows.size(); ++i) {
        closest = std::min(closest, rows[i] - rows[i - 1]);
    }
    // Every row on the pitch: a row between two of the grid's is text of its own, no banner. The closest rows
    // may stand a pixel or two nearer than the pitch (each top a pixel off), or just at it.
    const auto onPitch = [&](int pitch) {
        return std::all_of(rows.begin(), rows.end(), [&](int row) {
            const int off = (row - rows.front()) % pitch;
            return std::min(off, pitch - off) <= 2 * kPitchSlack;
        });
    };
    int pitch = 0;
    for (int candidate = closest; candidate <= closest + 2 * kPitchSlack && pitch == 0; ++candidate) {
        pitch = onPitch(candidate) ? candidate : 0;
    }
    if (pitch <= height || pitch > kMaxPitchOfHeight * height) {
        return std::nullopt;
    }
    if ((rows.back() - rows.front()) / pitch + 1 < kMinBannerRows) {
        return std::nullopt;
    }
    return pitch;
}

std::optional<CharacterGrid> findCharacterGrid(const GreyView& grey, int rowPitch, CellSpan span) {
    const std::vector<std::uint8_t> mask = inkMask(grey);
    if (mask.empty() || rowPitch <= 0) {
        return std::nullopt;
    }
    const int width = grey.width;
    const int height = grey.height;
    const double characters = span == CellSpan::OneCharacter ? 1.0 : 2.0;
    const double least = characters * kMinCellAspect;
    const double most = characters * kMaxCellAspect;
    const int narrowest = std::max(2, static_cast<int>(std::ceil(least * rowPitch)));
    const int widest = std::max(narrowest, static_cast<int>(std::floor(most * rowPitch)));
    // How often ink meets ink `shift` pixels to its right, for each shift from one below the narrowest cell to one
    // beyond the widest.
    std::vector<long> repeats(static_cast<std::size_t>(widest + 2));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = mask.data() + static_cast<std::size_t>(y) * width;
        for (int shift = narrowest - 1; shift <= widest + 1 && shift < width; ++shift) {
            long count = 0;
            for (int x = 0; x + shift < width; ++x) {
                count += row[x] & row[x + shift];
            }
            repeats[shift] += count;
        }
    }
    int cellWidth = 0;
    double bestPeak = 0;
    for (int shift = narrowest; shift <= widest; ++shift) {
        const double peak = static_cast<double>(2 * repeats[shift] - repeats[shift - 1] - repeats[shift + 1]);
        if (peak > bestPeak) {
            bestPeak = peak;
            cellWidth = shift;
        }
    }
    if (cellWidth == 0) {
        return std::nullopt;
    }
    std::vector<long> columns(static_cast<std::size_t>(width));
    std::vector<long> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t ink = mask[static_cast<std::size_t>(y) * width + x];
            columns[x] += ink;
            rows[y] += ink;
        }
    }
    return CharacterGrid{cellWidth, rowPitch, leastInkOffset(columns, cellWidth), leastInkOffset(rows, rowPitch)};
}

namespace {

/// How much of each cell of a grid over a picture its ink covers, from the cell that holds the picture's first
/// pixel (which may begin left of or above it) to the one that holds its last.
struct CellCoverage {
    int firstColumn = 0;
    int firstRow = 0;
    int columns = 0;
    int rows = 0;
    std::vector<int> inkPixels;  ///< rows x columns
    int most = 0;

    [[nodiscard]] bool lit(int column, int row) const {
        return inkPixels[static_cast<std::size_t>(row) * columns + column] * kLitShareOfMost >= most && most > 0;
    }
    [[nodiscard]] bool rowHoldsInk(int row) const {
        for (int column = 0; column < columns; ++column) {
            if (lit(column, row)) {
                return true;
            }
        }
        return false;
    }
};

CellCoverage coverageOf(const std::vector<std::uint8_t>& mask, int width, int height, const CharacterGrid& grid) {
    CellCoverage cells;
    cells.firstColumn = grid.left > 0 ? -1 : 0;
    cells.firstRow = grid.top > 0 ? -1 : 0;
    cells.columns = (width - grid.left + grid.cellWidth - 1) / grid.cellWidth - cells.firstColumn;
    cells.rows = (height - grid.top + grid.cellHeight - 1) / grid.cellHeight - cells.firstRow;
    cells.inkPixels.assign(static_cast<std::size_t>(cells.columns) * cells.rows, 0);
    for (int y = 0; y < height; ++y) {
        const int row = (y - grid.top + grid.cellHeight) / grid.cellHeight - 1 - cells.firstRow;
        for (int x = 0; x < width; ++x) {
            const int column = (x - grid.left + grid.cellWidth) / grid.cellWidth - 1 - cells.firstColumn;
            cells.inkPixels[static_cast<std::size_t>(row) * cells.columns + column] +=
                mask[static_cast<std::size_t>(y) * width + x];
        }
    }
    cells.most = *std::max_element(cells.inkPixels.begin(), cells.inkPixels.end());
    return cells;
}

/// Lit cells of a banner, column by column within each row.
struct CellMap {
    int columns = 0;
    int rows = 0;
    std::vector<bool> on;

    [[nodiscard]] std::size_t index(int column, int row) const {
        return static_cast<std::size_t>(row) * columns + column;
    }
    [[nodiscard]] bool lit(int column, int row) const {
        return column >= 0 && row >= 0 && column < columns && row < rows && on[index(column, row)];
    }
    /// Unlights the eight cells around (`column`, `row`).
    void clearAround(int column, int row) {
        for (int y = std::max(row - 1, 0); y <= std::min(row + 1, rows - 1); ++y) {
            for (int x = std::max(column - 1, 0); x <= std::min(column + 1, columns - 1); ++x) {
                on[index(x, y)] = x == column && y == row;
            }
        }
    }
};

/// Whether the lit cell at (`column`, `row`) is the middle of a small cross: every lit cell of its 5 x 5
/// neighbourhood lies within its 3 x 3, which holds at least kMinCrossArms of them besides it.
bool isCrossMiddle(const CellMap& map, int column, int row) {
    int around = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (!map.lit(column + dx, row + dy) || (dx == 0 && dy == 0)) {
                continue;
            }
            if (std::abs(dx) > 1 || std::abs(dy) > 1) {
                return false;
            }
            ++around;
        }
    }
    return around >= kMinCrossArms;
}

/// The lit cells of `cells` in rows `firstRow` to `endRow` and columns `left` to `right` (exclusive).
CellMap litCells(const CellCoverage& cells, int firstRow, int endRow, int left, int right) {
    CellMap map{right - left, endRow - firstRow, {}};
    map.on.resize(static_cast<std::size_t>(map.columns) * map.rows);
    for (int row = 0; row < map.rows; ++row) {
        for (int column = 0; column < map.columns; ++column) {
            map.on[map.index(column, row)] = cells.lit(column + left, row + firstRow);
        }
    }
    return map;
}

/// `map` with each small cross (isCrossMiddle) lit at its middle only; nullopt when it holds no cross.
std::optional<CellMap> withCrossesAsDots(const CellMap& map) {
    std::optional<CellMap> dotted;
    for (int row = 0; row < map.rows; ++row) {
        for (int column = 0; column < map.columns; ++column) {
            if (!map.lit(column, row) || !isCrossMiddle(map, column, row)) {
                continue;
            }
            if (!dotted) {
                dotted = map;
            }
            dotted->clearAround(column, row);
        }
    }
    return dotted;
}

/// The rows `firstRow` to `endRow` (exclusive) of `cells` drawn as a BannerPicture, `cellWidth` x `cellHeight`
/// pixels a cell, small crosses as `dots` says; nullopt when CrossesAsDots finds no cross to draw as a dot.
std::optional<BannerPicture> drawnRows(const CellCoverage& cells, int firstRow, int endRow, int cellWidth,
                                       int cellHeight, BannerDots dots) {
    int left = cells.columns;
    int right = 0;
    for (int row = firstRow; row < endRow; ++row) {
        for (int column = 0; column < cells.columns; ++column) {
            if (cells.lit(column, row)) {
                left = std::min(left, column);
                right = std::max(right, column + 1);
            }
        }
    }
    const int width = (right - left + 2 * kMarginCells) * cellWidth;
    const int height = (endRow - firstRow + 2 * kMarginCells) * cellHeight;
    CellMap map = litCells(cells, firstRow, endRow, left, right);
    if (dots == BannerDots::CrossesAsDots) {
        std::optional<CellMap> dotted = withCrossesAsDots(map);
        if (!dotted) {
            return std::nullopt;  // no cross: the picture drawn as it is
        }
        map = std::move(*dotted);
    }
    GreyImage drawn{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, kWhite)};
    for (int row = firstRow; row < endRow; ++row) {
        for (int column = left; column < right; ++column) {
            if (!map.lit(column - left, row - firstRow)) {
                continue;
            }
            const int x0 = (column - left + kMarginCells) * cellWidth;
            const int y0 = (row - firstRow + kMarginCells) * cellHeight;
            for (int y = y0; y < y0 + cellHeight; ++y) {
                std::fill_n(drawn.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width + x0, cellWidth,
                            std::uint8_t{0});
            }
        }
    }
    return BannerPicture{blurred(drawn, kBlurOfCellHeight * cellHeight), left - kMarginCells + cells.firstColumn,
                         firstRow - kMarginCells + cells.firstRow, cellWidth, cellHeight};
}

}  // namespace

struct BannerCells::Coverage {
    CellCoverage cells;
};

BannerCells::BannerCells(const GreyView& grey, const CharacterGrid& grid) : grid_(grid) {
    if (grid.cellWidth <= 0 || grid.cellHeight <= 0) {
        return;
    }
    const std::vector<std::uint8_t> mask = inkMask(grey);
    if (!mask.empty()) {
        coverage_ = std::make_unique<const Coverage>(Coverage{coverageOf(mask, grey.width, grey.height, grid)});
    }
}

BannerCells::BannerCells(BannerCells&&) noexcept = default;
BannerCells& BannerCells::operator=(BannerCells&&) noexcept = default;
BannerCells::~BannerCells() = default;

std::vector<BannerPicture> BannerCells::pictures(int cellHeight, BannerDots dots) const {
    if (!coverage_ || cellHeight <= 0) {
        return {};
    }
    const CellCoverage& cells = coverage_->cells;
    const int cellWidth = std::clamp(
        static_cast<int>(std::lround(static_cast<double>(cellHeight) * grid_.cellWidth / grid_.cellHeight)), 2,
        2 * cellHeight);
    std::vector<BannerPicture> banners;
    for (int row = 0; row < cells.rows;) {
        int end = row;
        while (end < cells.rows && cells.rowHoldsInk(end)) {
            ++end;
        }
        if (end - row >= kMinBannerRows && end - row <= kMaxBannerRows) {
            std::optional<BannerPicture> drawn = drawnRows(cells, row, end, cellWidth, cellHeight, dots);
            if (drawn) {
                banners.push_back(std::move(*drawn));
            }
        }
        row = std::max(end, row + 1);
    }
    return banners;
}

std::vector<BannerPicture> bannerPictures(const GreyView& grey, const CharacterGrid& grid, int cellHeight,
                                          BannerDots dots) {
    return BannerCells(grey, grid).pictures(cellHeight, dots);
}

PixelBox boxInPicture(const PixelBox& box, const BannerPicture& banner, const CharacterGrid& grid,
                      const GreyView& grey) {
    const auto x = [&](int at) {
        const double column = banner.firstColumn + static_cast<double>(at) / banner.cellWidth;
        return std::clamp(static_cast<int>(std::lround(grid.left + column * grid.cellWidth)), 0, grey.width);
    };
    const auto y = [&](int at) {
        const double row = banner.firstRow + static_cast<double>(at) / banner.cellHeight;
        return std::clamp(static_cast<int>(std::lround(grid.top + row * grid.cellHeight)), 0, grey.height);
    };
    return {x(box.left), y(box.top), x(box.right), y(box.bottom)};
}

std::optional<std::size_t> agreedBannerReading(const std::vector<std::vector<TextItem>>& readings,
                                               TextTest mayBeClockTime) {
    std::optional<std::size_t> kept;
    float keptConfidence = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        for (const TextItem& item : readings[i]) {
            if (item.confidence < kMinAgreedConfidence || item.confidence <= keptConfidence ||
                !mayBeClockTime(item.text)) {
                continue;
            }
            for (std::size_t other = 0; other < readings.size(); ++other) {
                if (other != i && std::any_of(readings[other].begin(), readings[other].end(), [&](const TextItem& again) {
                        return again.text == item.text && again.confidence >= kMinAgreedConfidence;
                    })) {
                    kept = i;
                    keptConfidence = item.confidence;
                }
            }
        }
    }
    return kept;
}

namespace {

/// Each pair of `boxes` (sorted by their tops) in which one stands just below the other: at most its own or the
/// other's height below it (whichever is less), and overlapping it across half the narrower one's width. `tallest`
/// is the height of the tallest box, which bounds the boxes looked back at.
template <typename Visit>
void forEachStackedPair(const std::vector<PixelBox>& boxes, int tallest, Visit visit) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const PixelBox& lower = boxes[i];
        for (std::size_t before = i; before-- > 0 && boxes[before].top >= lower.top - lower.height() - tallest;) {
            const PixelBox& upper = boxes[before];
            const int overlap = std::min(upper.right, lower.right) - std::max(upper.left, lower.left);
            const int gap = lower.top - upper.bottom;
            const int height = std::min(upper.height(), lower.height());
            if (overlap * 2 >= std::min(upper.width(), lower.width()) && gap >= 0 && gap <= height) {
                visit(before, i);
            }
        }
    }
}

/// The boxes of a first look's lines by their tops, and how they stack (see forEachStackedPair).
struct Stacks {
    std::vector<PixelBox> boxes;
    /// For each box, the longest chain of boxes each just below the one before that ends at it.
    std::vector<int> chain;
    /// Whether each box stands just below or above another.
    std::vector<bool> stacked;

    /// Whether some chain is kMinStackedRows long (see holdsStackedRows).
    [[nodiscard]] bool holdsStack() const {
        return std::any_of(chain.begin(), chain.end(), [](int length) { return length >= kMinStackedRows; });
    }
};

Stacks stacksOf(const std::vector<TextLine>& firstLines) {
    Stacks stacks;
    stacks.boxes.reserve(firstLines.size());
    int tallest = 0;
    for (const TextLine& line : firstLines) {
        stacks.boxes.push_back(line.box);
        tallest = std::max(tallest, line.box.height());
    }
    std::sort(stacks.boxes.begin(), stacks.boxes.end(),
              [](const PixelBox& a, const PixelBox& b) { return a.top < b.top; });
    // A line just above another begins at most the two lines' heights above it, which bounds the lines looked
    // back at in a page of text.
    stacks.chain.assign(stacks.boxes.size(), 1);
    stacks.stacked.assign(stacks.boxes.size(), false);
    forEachStackedPair(stacks.boxes, tallest, [&](std::size_t upper, std::size_t lower) {
        stacks.chain[lower] = std::max(stacks.chain[lower], stacks.chain[upper] + 1);
        stacks.stacked[upper] = true;
        stacks.stacked[lower] = true;
    });
    return stacks;
}

}  // namespace

bool contradicts(const std::vector<TextItem>& readBefore, const std::vector<TextItem>& kept, TextTest mayBeClockTime) {
    return std::any_of(readBefore.begin(), readBefore.end(), [&](const TextItem& item) {
        return item.confidence >= kMinAgreedConfidence && mayBeClockTime(item.text) &&
               std::none_of(kept.begin(), kept.end(), [&](const TextItem& again) { return again.text == item.text; });
    });
}

bool holdsStackedRows(const std::vector<TextLine>& firstLines) { return stacksOf(firstLines).holdsStack(); }

bool joinsStackedLines(const PixelBox& box, const std::vector<TextLine>& firstLines) {
    std::vector<PixelBox> inside;
    for (const TextLine& line : firstLines) {
        if (box.holdsMiddleOf(line.box)) {
            inside.push_back(line.box);
        }
    }
    for (const PixelBox& upper : inside) {
        for (const PixelBox& lower : inside) {
            if (lower.top >= upper.bottom) {
                return true;
            }
        }
    }
    return false;
}

InkSeenFromAfar::InkSeenFromAfar(const GreyView& grey) : width_(grey.width), height_(grey.height) {
    const std::vector<std::uint8_t> mask = inkMask(grey);
    if (mask.empty()) {
        return;
    }
    // A row and a column of zeros first.
    sums_.assign(static_cast<std::size_t>(width_ + 1) * (height_ + 1), 0);
    const auto at = [&](int x, int y) -> int& { return sums_[static_cast<std::size_t>(y) * (width_ + 1) + x]; };
    for (int y = 0; y < height_; ++y) {
        int rowSum = 0;
        for (int x = 0; x < width_; ++x) {
            rowSum += mask[static_cast<std::size_t>(y) * width_ + x];
            at(x + 1, y + 1) = at(x + 1, y) + rowSum;
        }
    }
}

GreyImage InkSeenFromAfar::seenBy(int factor) const {
    if (sums_.empty() || factor < 1) {
        return {};
    }
    const auto at = [&](int x, int y) { return sums_[static_cast<std::size_t>(y) * (width_ + 1) + x]; };
    const int farWidth = (width_ + factor - 1) / factor + 2 * kFarMargin;
    const int farHeight = (height_ + factor - 1) / factor + 2 * kFarMargin;
    GreyImage far{farWidth, farHeight,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(farWidth) * farHeight, kWhite)};
    const int reach = factor / 2;
    const auto span = [&](int at, int size) {
        return std::pair{std::clamp((at - kFarMargin) * factor - reach, 0, size),
                         std::clamp((at - kFarMargin + 1) * factor + reach, 0, size)};
    };
    for (int farY = 0; farY < farHeight; ++farY) {
        const auto [top, bottom] = span(farY, height_);
        for (int farX = 0; farX < farWidth; ++farX) {
            const auto [left, right] = span(farX, width_);
            const int area = (right - left) * (bottom - top);
            if (area == 0) {
                continue;
            }
            const int ink = at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
            const double share = std::min(1.0, ink / (area * kFarFullInkShare));
            far.pixels[static_cast<std::size_t>(farY) * farWidth + farX] =
                static_cast<std::uint8_t>(std::lround(kWhite * (1.0 - share)));
        }
    }
    return far;
}

GreyImage seenFromAfar(const GreyView& grey, int factor) { return InkSeenFromAfar(grey).seenBy(factor); }

int joinedRowsGap(const std::vector<TextLine>& firstLines) {
    const Stacks stacks = stacksOf(firstLines);
    if (!stacks.holdsStack()) {
        return 0;
    }
    std::vector<int> heights;
    for (std::size_t i = 0; i < stacks.boxes.size(); ++i) {
        if (stacks.stacked[i]) {
            heights.push_back(stacks.boxes[i].height());
        }
    }
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return static_cast<int>(std::lround(kMaxJoinedGapOfHeight * *middle));
}

GreyImage withRowsJoined(const GreyView& grey, int gap) {
    const std::vector<std::uint8_t> mask = inkMask(grey);
    if (mask.empty() || gap <= 0) {
        return {};
    }
    const int width = grey.width + 2 * kJoinedMargin;
    const int height = grey.height + 2 * kJoinedMargin;
    GreyImage joined{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, kWhite)};
    for (int x = 0; x < grey.width; ++x) {
        int lastInk = -1;  // the row of the last ink met going down this column
        for (int y = 0; y < grey.height; ++y) {
            if (mask[static_cast<std::size_t>(y) * grey.width + x] == 0) {
                continue;
            }
            // The gap above this ink, when short enough, is filled along with it.
            const int from = lastInk >= 0 && y - lastInk - 1 <= gap ? lastInk + 1 : y;
            for (int row = from; row <= y; ++row) {
                joined.pixels[static_cast<std::size_t>(row + kJoinedMargin) * width + x + kJoinedMargin] = 0;
            }
            lastInk = y;
        }
    }
    return joined;
}

PixelBox farBoxInPicture(const PixelBox& box, int factor, const GreyView& grey) {
    const auto at = [&](int farAt, int size) { return std::clamp((farAt - kFarMargin) * factor, 0, size); };
    return {at(box.left, grey.width), at(box.top, grey.height), at(box.right, grey.width), at(box.bottom, grey.height)};
}

}  // namespace trr::clock_text
