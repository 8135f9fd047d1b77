#include "clock_text/line_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "imaging/otsu_split.h"

namespace trr::clock_text {
namespace {

/// The smallest grey range that is stretched to the full input range; flatter crops stay flat.
constexpr float kMinStretchRange = 16;
/// A stopwatch's fraction drawn smaller than its minutes and seconds ("8:56" with ".8" small) is scaled to
/// the network's height apart from them, so that it reads as digits of the height the network knows: the
/// ink after the last column whose ink reaches higher than kMaxSmallPartTop of the line's height from its top,
/// when it is at least kMinSmallPartShare of the line's height (a full stop or comma alone is no fraction).
constexpr double kMaxSmallPartTop = 0.3;
constexpr double kMinSmallPartShare = 0.3;

/// The taps of a triangle-filter resampling (the training pictures are scaled the same way), for each output
/// sample the first input index and the weights from there on; all samples' weights lie in one array, so
/// that a line's input takes two allocations, not one a sample.
struct ResamplingTaps {
    std::vector<int> firsts;
    std::vector<std::size_t> ends;  ///< sample i's weights are weights[ends[i - 1]] to weights[ends[i] - 1]
    std::vector<float> weights;

    [[nodiscard]] std::size_t begin(std::size_t sample) const { return sample == 0 ? 0 : ends[sample - 1]; }
};

ResamplingTaps resamplingTaps(int inputSize, int outputSize) {
    const double scale = static_cast<double>(outputSize) / inputSize;
    const double filterScale = std::max(1.0, 1.0 / scale);
    const double support = filterScale;
    ResamplingTaps taps;
    taps.firsts.reserve(static_cast<std::size_t>(outputSize));
    taps.ends.reserve(static_cast<std::size_t>(outputSize));
    taps.weights.reserve(static_cast<std::size_t>(outputSize) * static_cast<std::size_t>(2 * support + 2));
    for (int i = 0; i < outputSize; ++i) {
        const double centre = (i + 0.5) / scale;
        // Pillow's own rounding, which the training pictures went through.
        const int first =
            std::max(0, static_cast<int>(centre - support + 0.5));  // NOLINT(bugprone-incorrect-roundings)
        const int last =
            std::min(inputSize, static_cast<int>(centre + support + 0.5));  // NOLINT(bugprone-incorrect-roundings)
        taps.firsts.push_back(first);
        const std::size_t begin = taps.weights.size();
        double sum = 0;
        for (int x = first; x < last; ++x) {
            const double weight = std::max(0.0, 1.0 - std::abs((x - centre + 0.5) / filterScale));
            taps.weights.push_back(static_cast<float>(weight));
            sum += weight;
        }
        if (sum > 0) {
            for (std::size_t k = begin; k < taps.weights.size(); ++k) {
                taps.weights[k] = static_cast<float>(taps.weights[k] / sum);
            }
        }
        taps.ends.push_back(taps.weights.size());
    }
    return taps;
}

/// `level` clamped to 0..kWhite and rounded half away from zero, as std::round rounds it, without a call to
/// the C library a pixel: past the clamp it is not negative, and its distance from its whole part is exact.
float roundedLevel(float level) {
    const float clamped = std::min(std::max(level, 0.0F), static_cast<float>(kWhite));
    const auto whole = static_cast<float>(static_cast<int>(clamped));
    return clamped - whole >= 0.5F ? whole + 1.0F : whole;
}

}  // namespace

imaging::GreyHistogram histogramIn(const GreyView& grey, const PixelBox& box) {
    // Counted in four histograms in turn, so that a run of one level (a background) does not wait on its own
    // count.
    std::array<std::array<std::uint32_t, kGreyLevels>, 4> counts{};
    for (int y = box.top; y < box.bottom; ++y) {
        const std::uint8_t* row = grey.pixels + static_cast<std::size_t>(y) * grey.width;
        int x = box.left;
        for (; x + 4 <= box.right; x += 4) {
            ++counts[0][row[x]];
            ++counts[1][row[x + 1]];
            ++counts[2][row[x + 2]];
            ++counts[3][row[x + 3]];
        }
        for (; x < box.right; ++x) {
            ++counts[0][row[x]];
        }
    }
    imaging::GreyHistogram histogram{};
    for (std::size_t level = 0; level < histogram.size(); ++level) {
        histogram[level] =
            static_cast<double>(counts[0][level]) + counts[1][level] + counts[2][level] + counts[3][level];
    }
    return histogram;
}

namespace {

/// The Otsu split of the grey around `box` in `grey`, with its vertical margin on every side, and which of
/// its classes is ink: the one that holds less of that margin's rim (the box is tight around the ink, and
/// bold glyphs may fill much of its own rim). Nullopt when the grey has one level.
struct InkSplitAround {
    imaging::OtsuSplit split;
    bool inkIsDark = false;
};

std::optional<InkSplitAround> inkSplitAround(const GreyView& grey, const PixelBox& box) {
    const int margin = std::max(1, static_cast<int>(std::lround(kVerticalMargin * box.height())));
    const PixelBox around{std::max(0, box.left - margin), std::max(0, box.top - margin),
                          std::min(grey.width, box.right + margin), std::min(grey.height, box.bottom + margin)};
    const std::optional<imaging::OtsuSplit> split = imaging::otsuSplitOfHistogram(histogramIn(grey, around));
    if (!split) {
        return std::nullopt;
    }
    int darkRim = 0;
    int rim = 0;
    const auto countRim = [&](int x, int y) {
        ++rim;
        darkRim += grey.at(x, y) <= split->lastDarkLevel ? 1 : 0;
    };
    for (int x = around.left; x < around.right; ++x) {
        countRim(x, around.top);
        countRim(x, around.bottom - 1);
    }
    for (int y = around.top; y < around.bottom; ++y) {
        countRim(around.left, y);
        countRim(around.right - 1, y);
    }
    return InkSplitAround{*split, 2 * darkRim < rim};
}

/// Which pixels of `box` in `grey` are ink (see inkSplitAround). Empty when the grey has one level.
std::vector<std::uint8_t> inkInBox(const GreyView& grey, const PixelBox& box) {
    const std::optional<InkSplitAround> around = inkSplitAround(grey, box);
    if (!around) {
        return {};
    }
    const int lastDarkLevel = around->split.lastDarkLevel;
    const bool inkIsDark = around->inkIsDark;
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(box.width()) * box.height());
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            ink[static_cast<std::size_t>(y - box.top) * box.width() + (x - box.left)] =
                (grey.at(x, y) <= lastDarkLevel) == inkIsDark ? 1 : 0;
        }
    }
    return ink;
}

}  // namespace

std::optional<LineGrey> lineGreyAround(const GreyView& grey, const PixelBox& box) {
    const std::optional<InkSplitAround> around = inkSplitAround(grey, box);
    if (!around) {
        return std::nullopt;
    }
    return LineGrey{around->inkIsDark ? around->split.lightMean : around->split.darkMean, around->inkIsDark};
}

namespace {

/// The top and bottom (exclusive) of the ink in each column of a `width` x `height` ink mask, -1 where a
/// column has none.
struct ColumnInk {
    std::vector<int> tops;
    std::vector<int> bottoms;
};

ColumnInk columnInkOf(const std::vector<std::uint8_t>& ink, int width, int height) {
    ColumnInk columns{std::vector<int>(static_cast<std::size_t>(width), -1),
                      std::vector<int>(static_cast<std::size_t>(width), -1)};
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (ink[static_cast<std::size_t>(y) * width + x] != 0) {
                if (columns.tops[static_cast<std::size_t>(x)] < 0) {
                    columns.tops[static_cast<std::size_t>(x)] = y;
                }
                columns.bottoms[static_cast<std::size_t>(x)] = y + 1;
            }
        }
    }
    return columns;
}

/// Where the main part of a line ends, in columns of its box: after the glyph that reaches highest last, at
/// the first column without ink after it (that glyph may run on lower: the base of a 2, the bowl of a 6).
/// nullopt when no ink reaches that high.
std::optional<int> mainPartEnd(const ColumnInk& columns, int height) {
    const auto width = static_cast<int>(columns.tops.size());
    int lastHigh = -1;
    for (int x = 0; x < width; ++x) {
        const int top = columns.tops[static_cast<std::size_t>(x)];
        if (top >= 0 && top < kMaxSmallPartTop * height) {
            lastHigh = x;
        }
    }
    if (lastHigh < 0) {
        return std::nullopt;
    }
    int mainEnd = lastHigh + 1;
    while (mainEnd < width && columns.tops[static_cast<std::size_t>(mainEnd)] >= 0) {
        ++mainEnd;
    }
    return mainEnd;
}

}  // namespace

std::optional<SmallerEnd> smallerEndOf(const GreyView& grey, const PixelBox& box) {
    const int width = box.width();
    const int height = box.height();
    const std::vector<std::uint8_t> ink = width > 0 && height > 0 ? inkInBox(grey, box) : std::vector<std::uint8_t>{};
    if (ink.empty()) {
        return std::nullopt;
    }
    const ColumnInk columns = columnInkOf(ink, width, height);
    const std::optional<int> mainEnd = mainPartEnd(columns, height);
    if (!mainEnd) {
        return std::nullopt;
    }
    int firstSmall = -1;
    int smallTop = height;
    int smallBottom = 0;
    int mainBottom = 0;
    for (int x = 0; x < width; ++x) {
        const int top = columns.tops[static_cast<std::size_t>(x)];
        const int bottom = columns.bottoms[static_cast<std::size_t>(x)];
        if (top < 0) {
            continue;
        }
        if (x < *mainEnd) {
            mainBottom = std::max(mainBottom, bottom);
        } else {
            firstSmall = firstSmall < 0 ? x : firstSmall;
            smallTop = std::min(smallTop, top);
            smallBottom = std::max(smallBottom, bottom);
        }
    }
    if (firstSmall < 0 || smallBottom - smallTop < kMinSmallPartShare * height) {
        return std::nullopt;
    }
    const int split = box.left + (*mainEnd + firstSmall + 1) / 2;
    SmallerEnd end;
    end.main = {box.left, box.top, split, box.top + mainBottom};
    end.smaller = {split, box.top + smallTop, box.right, box.top + smallBottom};
    return end;
}

namespace {

/// Each row of `crop` resampled across by `columns`.
std::vector<float> scaledAcross(const GreyView& grey, const PixelBox& crop, const ResamplingTaps& columns) {
    const auto scaledWidth = static_cast<int>(columns.firsts.size());
    std::vector<float> wide(static_cast<std::size_t>(crop.height()) * scaledWidth);
    for (int y = 0; y < crop.height(); ++y) {
        const std::uint8_t* row = grey.pixels + static_cast<std::size_t>(crop.top + y) * grey.width + crop.left;
        for (int x = 0; x < scaledWidth; ++x) {
            const auto sample = static_cast<std::size_t>(x);
            const std::uint8_t* source = row + columns.firsts[sample];
            const std::size_t begin = columns.begin(sample);
            float value = 0;
            for (std::size_t k = begin; k < columns.ends[sample]; ++k) {
                value += columns.weights[k] * static_cast<float>(source[k - begin]);
            }
            wide[static_cast<std::size_t>(y) * scaledWidth + x] = value;
        }
    }
    return wide;
}

/// The pixels of `crop` scaled to `scaledWidth` x kLineHeight, each rounded to 8 bits as the training
/// pictures are, row by row.
std::vector<float> scaledCrop(const GreyView& grey, const PixelBox& crop, int scaledWidth) {
    const std::vector<float> wide = scaledAcross(grey, crop, resamplingTaps(crop.width(), scaledWidth));
    const ResamplingTaps rows = resamplingTaps(crop.height(), kLineHeight);
    std::vector<float> scaled(static_cast<std::size_t>(kLineHeight) * scaledWidth);
    for (int y = 0; y < kLineHeight; ++y) {
        const auto sample = static_cast<std::size_t>(y);
        // Tap by tap across the whole row, so that the sums of a row go on side by side; each column's sum
        // still takes its taps in order.
        float* row = scaled.data() + static_cast<std::ptrdiff_t>(y) * scaledWidth;
        const std::size_t begin = rows.begin(sample);
        for (std::size_t k = begin; k < rows.ends[sample]; ++k) {
            const float weight = rows.weights[k];
            const float* source =
                wide.data() + (static_cast<std::size_t>(rows.firsts[sample]) + (k - begin)) * scaledWidth;
            for (int x = 0; x < scaledWidth; ++x) {
                row[x] += weight * source[x];
            }
        }
        for (int x = 0; x < scaledWidth; ++x) {
            row[x] = roundedLevel(row[x]);
        }
    }
    return scaled;
}

/// One part of a line's input: the crop of the picture it shows, and how wide it is once scaled.
struct Segment {
    PixelBox crop;
    int scaledWidth = 0;
};

/// `ink` with vertical margins and the given horizontal ones (in ink heights, only where `leftMargin` or
/// `rightMargin` is not negative: a part that meets another is cut where it meets), clipped to `grey`.
Segment segmentAround(const GreyView& grey, const PixelBox& ink, double leftMargin, double rightMargin) {
    const int inkHeight = ink.height();
    const int marginY = static_cast<int>(std::lround(kVerticalMargin * inkHeight));
    const PixelBox crop{
        leftMargin < 0 ? ink.left : std::max(0, ink.left - static_cast<int>(std::lround(leftMargin * inkHeight))),
        std::max(0, ink.top - marginY),
        rightMargin < 0 ? ink.right
                        : std::min(grey.width, ink.right + static_cast<int>(std::lround(rightMargin * inkHeight))),
        std::min(grey.height, ink.bottom + marginY)};
    const int scaledWidth = std::max(
        kWidthStep, static_cast<int>(std::lround(static_cast<double>(crop.width()) * kLineHeight / crop.height())));
    return {crop, scaledWidth};
}

}  // namespace

namespace {

/// The parts of the input of the line in `box`: its smaller end apart from the rest when it has one.
std::vector<Segment> segmentsOf(const GreyView& grey, const PixelBox& box, const std::optional<SmallerEnd>& smallerEnd,
                                double leftMargin, double rightMargin) {
    if (!smallerEnd) {
        return {segmentAround(grey, box, leftMargin, rightMargin)};
    }
    return {segmentAround(grey, smallerEnd->main, leftMargin, -1),
            segmentAround(grey, smallerEnd->smaller, -1, rightMargin)};
}

/// Where the ink of `box` lies in the input made of `segments`.
InkSpan inkSpanOf(const PixelBox& box, const std::optional<SmallerEnd>& smallerEnd,
                  const std::vector<Segment>& segments) {
    const PixelBox& first = segments.front().crop;
    const double scale = static_cast<double>(kLineHeight) / first.height();
    const int inkHeight = smallerEnd ? smallerEnd->main.height() : box.height();
    InkSpan ink{(box.left - first.left) * scale, 0, inkHeight * scale, first.left, scale};
    if (smallerEnd) {
        const Segment& last = segments.back();
        const double lastScale = static_cast<double>(kLineHeight) / last.crop.height();
        ink.smallerStart = segments.front().scaledWidth;
        ink.smallerCropLeft = last.crop.left;
        ink.smallerScale = lastScale;
        ink.right = ink.smallerStart + (box.right - last.crop.left) * lastScale;
    } else {
        ink.right = (box.right - first.left) * scale;
    }
    return ink;
}

/// The grey levels in the first scaledWidth columns of `input` (kLineHeight rows of inputWidth floats)
/// stretched to -0.5..0.5, and each row padded on the right with its last value.
void stretchAndPad(std::vector<float>& input, int scaledWidth, int inputWidth) {
    auto low = static_cast<float>(kWhite);
    float high = 0;
    for (int y = 0; y < kLineHeight; ++y) {
        for (int x = 0; x < scaledWidth; ++x) {
            low = std::min(low, input[static_cast<std::size_t>(y) * inputWidth + x]);
            high = std::max(high, input[static_cast<std::size_t>(y) * inputWidth + x]);
        }
    }
    const float range = std::max(high - low, kMinStretchRange);
    for (int y = 0; y < kLineHeight; ++y) {
        float* row = input.data() + static_cast<std::size_t>(y) * inputWidth;
        for (int x = 0; x < scaledWidth; ++x) {
            row[x] = (row[x] - low) / range - 0.5F;
        }
        std::fill(row + scaledWidth, row + inputWidth, row[scaledWidth - 1]);
    }
}

}  // namespace

std::vector<float> lineInput(const GreyView& grey, const PixelBox& box, double leftMargin, double rightMargin,
                             int& inputWidth, InkSpan& ink) {
    LineInput input = lineInputWith(grey, box, smallerEndOf(grey, box), leftMargin, rightMargin);
    inputWidth = input.width;
    ink = input.ink;
    return std::move(input.values);
}

LineInput lineInputWith(const GreyView& grey, const PixelBox& box, const std::optional<SmallerEnd>& smallerEnd,
                        double leftMargin, double rightMargin) {
    const std::vector<Segment> segments = segmentsOf(grey, box, smallerEnd, leftMargin, rightMargin);
    LineInput input;
    input.ink = inkSpanOf(box, smallerEnd, segments);
    int scaledWidth = 0;
    for (const Segment& segment : segments) {
        scaledWidth += segment.scaledWidth;
    }
    input.width = (scaledWidth + kWidthStep - 1) / kWidthStep * kWidthStep;
    input.values.resize(static_cast<std::size_t>(kLineHeight) * input.width);
    int column = 0;
    for (const Segment& segment : segments) {
        const std::vector<float> scaled = scaledCrop(grey, segment.crop, segment.scaledWidth);
        for (int y = 0; y < kLineHeight; ++y) {
            std::copy_n(scaled.begin() + static_cast<std::ptrdiff_t>(y) * segment.scaledWidth, segment.scaledWidth,
                        input.values.begin() + static_cast<std::ptrdiff_t>(y) * input.width + column);
        }
        column += segment.scaledWidth;
    }
    stretchAndPad(input.values, scaledWidth, input.width);
    return input;
}

}  // namespace trr::clock_text
