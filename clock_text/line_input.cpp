#include "clock_text/line_input.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace trr::clock_text {
namespace {

/// The vertical margin added around the ink box before scaling, in ink heights, as in training.
constexpr double kVerticalMargin = 0.15;
/// The smallest grey range that is stretched to the full input range; flatter crops stay flat.
constexpr float kMinStretchRange = 16;

/// The taps of one output sample of a triangle-filter resampling (the training pictures are scaled the same
/// way): the first input index and the weights from there on.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Taps> resamplingTaps(int inputSize, int outputSize) {
    const double scale = static_cast<double>(outputSize) / inputSize;
    const double filterScale = std::max(1.0, 1.0 / scale);
    const double support = filterScale;
    std::vector<Taps> taps(static_cast<std::size_t>(outputSize));
    for (int i = 0; i < outputSize; ++i) {
        const double centre = (i + 0.5) / scale;
        // Pillow's own rounding, which the training pictures went through.
        const int first =
            std::max(0, static_cast<int>(centre - support + 0.5));  // NOLINT(bugprone-incorrect-roundings)
        const int last =
            std::min(inputSize, static_cast<int>(centre + support + 0.5));  // NOLINT(bugprone-incorrect-roundings)
        Taps& tap = taps[static_cast<std::size_t>(i)];
        tap.first = first;
        double sum = 0;
        for (int x = first; x < last; ++x) {
            const double weight = std::max(0.0, 1.0 - std::abs((x - centre + 0.5) / filterScale));
            tap.weights.push_back(static_cast<float>(weight));
            sum += weight;
        }
        if (sum > 0) {
            for (float& weight : tap.weights) {
                weight = static_cast<float>(weight / sum);
            }
        }
    }
    return taps;
}

}  // namespace

/// The network's input for the line in `box`: the box with its margins (`leftMargin` and `rightMargin` in
/// ink heights), scaled to kLineHeight rows, its grey levels stretched to -0.5..0.5, and padded on the right
/// with its last column to a multiple of kWidthStep. Sets where the ink lies in it.
std::vector<float> lineInput(const GreyView& grey, const PixelBox& box, double leftMargin, double rightMargin,
                             int& inputWidth, InkSpan& ink) {
    const int inkHeight = box.height();
    const int marginY = static_cast<int>(std::lround(kVerticalMargin * inkHeight));
    const PixelBox crop{std::max(0, box.left - static_cast<int>(std::lround(leftMargin * inkHeight))),
                        std::max(0, box.top - marginY),
                        std::min(grey.width, box.right + static_cast<int>(std::lround(rightMargin * inkHeight))),
                        std::min(grey.height, box.bottom + marginY)};
    const double scale = static_cast<double>(kLineHeight) / crop.height();
    ink = {(box.left - crop.left) * scale, (box.right - crop.left) * scale, inkHeight * scale, crop.left, scale};
    const int scaledWidth = std::max(
        kWidthStep, static_cast<int>(std::lround(static_cast<double>(crop.width()) * kLineHeight / crop.height())));
    const std::vector<Taps> columns = resamplingTaps(crop.width(), scaledWidth);
    const std::vector<Taps> rows = resamplingTaps(crop.height(), kLineHeight);

    std::vector<float> wide(static_cast<std::size_t>(crop.height()) * scaledWidth);
    for (int y = 0; y < crop.height(); ++y) {
        for (int x = 0; x < scaledWidth; ++x) {
            const Taps& tap = columns[static_cast<std::size_t>(x)];
            float value = 0;
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                value += tap.weights[k] *
                         static_cast<float>(grey.at(crop.left + tap.first + static_cast<int>(k), crop.top + y));
            }
            wide[static_cast<std::size_t>(y) * scaledWidth + x] = value;
        }
    }
    inputWidth = (scaledWidth + kWidthStep - 1) / kWidthStep * kWidthStep;
    std::vector<float> input(static_cast<std::size_t>(kLineHeight) * inputWidth);
    for (int y = 0; y < kLineHeight; ++y) {
        const Taps& tap = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < scaledWidth; ++x) {
            float value = 0;
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                value += tap.weights[k] * wide[(tap.first + k) * scaledWidth + x];
            }
            // the training pictures are 8-bit after scaling
            input[static_cast<std::size_t>(y) * inputWidth + x] = std::round(std::clamp(value, 0.0F, 255.0F));
        }
    }
    float low = 255;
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
    return input;
}

}  // namespace trr::clock_text
