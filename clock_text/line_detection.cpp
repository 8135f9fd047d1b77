#include "clock_text/line_detection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "clock_text/weights_format.h"

namespace trr::clock_text {
namespace {

/// The maps the detector's last convolution gives: line, core, log2 height.
constexpr int kMapCount = 3;

struct Tensor {
    int channels = 0;
    int rows = 0;
    int columns = 0;
    std::vector<float> values;  ///< channel by channel, row by row

    [[nodiscard]] std::size_t plane() const { return static_cast<std::size_t>(rows) * columns; }
};

/// A layer as the inference runs it.
struct DetectorLayer {
    LayerShape shape;
    std::vector<float> weights;  ///< out x in x kernel rows x kernel columns
    std::vector<float> bias;
    bool pooled = false;  ///< a convolution with a 2x2 max pooling after it, run with it (not kept whole)
};

/// One convolution as convolvePlanes runs it: its shape and where its values are.
struct ConvolutionRun {
    int inChannels, outChannels, kernelRows, kernelColumns;
    int paddedRows, paddedColumns;  ///< of the input with its zeros around it
    int outRows, outColumns;
    bool relu;
    bool pooled;           ///< 2x2 max pooled before it is stored: out holds outRows / 2 x outColumns / 2
    const float* padded;   ///< the input, its padding as zeros, and at least kLanes zero columns more on the right
    const float* weights;  ///< out x in x kernel rows x kernel columns
    const float* bias;
};

/// Eight columns of one channel; the compiler splits it where the processor's vectors are shorter.
using Columns = float __attribute__((vector_size(32)));
constexpr int kLanes = 8;

/// Output channels summed together, so that each input vector loaded is weighed for all of them.
constexpr int kChannelBlock = 8;

// The clone for x86-64-v3 (AVX2 and FMA) runs where the processor has them, chosen when the program starts.
#if defined(__x86_64__) && !defined(__clang__)
#define TRR_DETECTOR_CLONES [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define TRR_DETECTOR_CLONES
#endif

/// The sums of output channels first to first + Channels of convolvePlanes over the kLanes columns from
/// `x` of output row `y`, bias included.
template <int Channels>
[[gnu::always_inline]] inline std::array<Columns, Channels> sumColumns(const ConvolutionRun& s, int first, int y,
                                                                       int x) {
    const std::size_t inPlane = static_cast<std::size_t>(s.paddedRows) * s.paddedColumns;
    const int depth = s.inChannels * s.kernelRows * s.kernelColumns;
    const float* channelWeights = s.weights + static_cast<std::size_t>(first) * depth;
    std::array<Columns, Channels> sums;
    for (int j = 0; j < Channels; ++j) {
        sums[j] = Columns{} + s.bias[first + j];
    }
    // Each kernel row of each input channel in turn.
    for (int kernelRow = 0; kernelRow < s.inChannels * s.kernelRows; ++kernelRow) {
        const int c = kernelRow / s.kernelRows;
        const int ky = kernelRow % s.kernelRows;
        const float* from = s.padded + c * inPlane + static_cast<std::size_t>(y + ky) * s.paddedColumns + x;
        const int k = kernelRow * s.kernelColumns;
        for (int kx = 0; kx < s.kernelColumns; ++kx) {
            Columns input;
            std::memcpy(&input, from + kx, sizeof input);
            for (int j = 0; j < Channels; ++j) {
                sums[j] += channelWeights[static_cast<std::size_t>(j) * depth + k + kx] * input;
            }
        }
    }
    return sums;
}

/// Output channels first to first + Channels of convolvePlanes, 2x2 max pooled (see there).
template <int Channels>
[[gnu::always_inline]] inline void convolvePooledChannels(const ConvolutionRun& s, int first, float* out) {
    const int rows = s.outRows / 2;
    const int columns = s.outColumns / 2;
    const std::size_t outPlane = static_cast<std::size_t>(rows) * columns;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 2 * columns; x += kLanes) {
            const std::array<Columns, Channels> upper = sumColumns<Channels>(s, first, 2 * y, x);
            const std::array<Columns, Channels> lower = sumColumns<Channels>(s, first, 2 * y + 1, x);
            const int count = std::min(kLanes, 2 * columns - x) / 2;
            for (int j = 0; j < Channels; ++j) {
                Columns largest = upper[j] > lower[j] ? upper[j] : lower[j];
                if (s.relu) {
                    largest = largest > 0 ? largest : Columns{};
                }
                std::array<float, kLanes> values{};
                std::memcpy(values.data(), &largest, sizeof values);
                float* to = out + (first + j) * outPlane + static_cast<std::size_t>(y) * columns + x / 2;
                for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                    to[i] = std::max(values[2 * i], values[2 * i + 1]);
                }
            }
        }
    }
}

/// Output channels first to first + Channels of convolvePlanes (see there).
template <int Channels>
[[gnu::always_inline]] inline void convolveChannels(const ConvolutionRun& s, int first, float* out) {
    if (s.pooled) {
        convolvePooledChannels<Channels>(s, first, out);
        return;
    }
    const std::size_t outPlane = static_cast<std::size_t>(s.outRows) * s.outColumns;
    for (int y = 0; y < s.outRows; ++y) {
        for (int x = 0; x < s.outColumns; x += kLanes) {
            std::array<Columns, Channels> sums = sumColumns<Channels>(s, first, y, x);
            const int count = std::min(kLanes, s.outColumns - x);
            for (int j = 0; j < Channels; ++j) {
                if (s.relu) {
                    sums[j] = sums[j] > 0 ? sums[j] : Columns{};
                }
                std::array<float, kLanes> values{};
                std::memcpy(values.data(), &sums[j], sizeof values);
                std::copy_n(values.begin(), count,
                            out + (first + j) * outPlane + static_cast<std::size_t>(y) * s.outColumns + x);
            }
        }
    }
}

/// `out` (out channels, each outRows x outColumns, row by row, or half that each way when pooled) = the
/// convolution `s` of its input, bias added, at least 0 when relu, max pooled when pooled.
TRR_DETECTOR_CLONES void convolvePlanes(const ConvolutionRun& s, float* out) {
    int first = 0;
    for (; first + kChannelBlock <= s.outChannels; first += kChannelBlock) {
        convolveChannels<kChannelBlock>(s, first, out);
    }
    for (; first + 4 <= s.outChannels; first += 4) {
        convolveChannels<4>(s, first, out);
    }
    for (; first < s.outChannels; ++first) {
        convolveChannels<1>(s, first, out);
    }
}

/// `input` convolved by `layer`, with zeros around it where the padding reaches out of it (and max pooled
/// when the layer is pooled).
Tensor convolve(const Tensor& input, const DetectorLayer& layer) {
    const LayerShape& s = layer.shape;
    const int rows = input.rows + 2 * s.padRows - s.kernelRows + 1;
    const int columns = input.columns + 2 * s.padColumns - s.kernelColumns + 1;
    Tensor out;
    out.channels = s.outChannels;
    out.rows = layer.pooled ? rows / 2 : rows;
    out.columns = layer.pooled ? columns / 2 : columns;
    if (out.rows <= 0 || out.columns <= 0) {
        throw std::runtime_error("picture smaller than a kernel or the detector's stride");
    }
    out.values.resize(static_cast<std::size_t>(out.channels) * out.plane());
    // The input with its padding, and room for the last vector of each row to reach past the row's end.
    const int paddedRows = input.rows + 2 * s.padRows;
    const int paddedColumns = input.columns + 2 * s.padColumns + kLanes;
    std::vector<float> padded(static_cast<std::size_t>(input.channels) * paddedRows * paddedColumns, 0.0F);
    for (int c = 0; c < input.channels; ++c) {
        for (int y = 0; y < input.rows; ++y) {
            const float* from = input.values.data() + c * input.plane() + static_cast<std::size_t>(y) * input.columns;
            std::copy_n(from, input.columns,
                        padded.data() + (static_cast<std::size_t>(c) * paddedRows + y + s.padRows) * paddedColumns +
                            s.padColumns);
        }
    }
    const ConvolutionRun run{
        s.inChannels, s.outChannels, s.kernelRows, s.kernelColumns, paddedRows,           paddedColumns,    rows,
        columns,      s.relu,        layer.pooled, padded.data(),   layer.weights.data(), layer.bias.data()};
    convolvePlanes(run, out.values.data());
    return out;
}

/// The largest value of `plane` (`columns` values a row) in the window of `rows` x `columns` at its top left.
float largestIn(const float* window, int planeColumns, int rows, int columns) {
    float best = window[0];
    for (int dy = 0; dy < rows; ++dy) {
        const float* row = window + static_cast<std::size_t>(dy) * planeColumns;
        best = std::max(best, *std::max_element(row, row + columns));
    }
    return best;
}

/// `input` max pooled over windows of `rows` x `columns`, the rest of its edge left out.
Tensor maxPool(const Tensor& input, int rows, int columns) {
    Tensor out;
    out.channels = input.channels;
    out.rows = input.rows / rows;
    out.columns = input.columns / columns;
    if (out.rows == 0 || out.columns == 0) {
        throw std::runtime_error("picture smaller than the detector's stride");
    }
    out.values.resize(static_cast<std::size_t>(out.channels) * out.plane());
    for (int c = 0; c < out.channels; ++c) {
        const float* from = input.values.data() + static_cast<std::size_t>(c) * input.plane();
        float* to = out.values.data() + static_cast<std::size_t>(c) * out.plane();
        for (int y = 0; y < out.rows; ++y) {
            const float* windows = from + static_cast<std::size_t>(y) * rows * input.columns;
            for (int x = 0; x < out.columns; ++x) {
                to[static_cast<std::size_t>(y) * out.columns + x] =
                    largestIn(windows + static_cast<std::ptrdiff_t>(x) * columns, input.columns, rows, columns);
            }
        }
    }
    return out;
}

float sigmoid(float score) { return 1.0F / (1.0F + std::exp(-score)); }

class OwnLineDetector final : public LineMapNetwork {
public:
    OwnLineDetector(std::vector<DetectorLayer> layers, int stride) : layers_(std::move(layers)), stride_(stride) {}

    LineMaps mapsOf(const GreyView& grey) override {
        LineMaps maps;
        maps.stride = stride_;
        if (grey.width < stride_ || grey.height < stride_) {
            return maps;
        }
        Tensor tensor{1, grey.height, grey.width, {}};
        tensor.values.resize(tensor.plane());
        const auto [lo, hi] = std::minmax_element(grey.pixels, grey.pixels + tensor.plane());
        // The grey levels stretched as in training, a flat picture not stretched to full contrast.
        const float range = std::max(static_cast<float>(*hi - *lo), 16.0F);
        for (std::size_t i = 0; i < tensor.plane(); ++i) {
            tensor.values[i] = static_cast<float>(grey.pixels[i] - *lo) / range - 0.5F;
        }
        for (const DetectorLayer& layer : layers_) {
            tensor = layer.shape.kind == LayerShape::Kind::MaxPooling
                         ? maxPool(tensor, layer.shape.kernelRows, layer.shape.kernelColumns)
                         : convolve(tensor, layer);
        }
        maps.columns = tensor.columns;
        maps.rows = tensor.rows;
        const std::size_t cells = tensor.plane();
        const float* scores = tensor.values.data();
        maps.line.resize(cells);
        maps.core.resize(cells);
        maps.log2Height.assign(scores + 2 * cells, scores + 3 * cells);
        std::transform(scores, scores + cells, maps.line.begin(), sigmoid);
        std::transform(scores + cells, scores + 2 * cells, maps.core.begin(), sigmoid);
        return maps;
    }

private:
    std::vector<DetectorLayer> layers_;
    int stride_;
};

/// The cells of one piece of core.
struct Piece {
    std::vector<std::pair<int, int>> cells;  ///< column, row
};

/// The piece of core cells that holds (column, row), each of its cells marked `id` in `pieceOf`.
Piece pieceAt(const LineMaps& maps, int column, int row, int id, std::vector<int>& pieceOf) {
    Piece piece;
    const auto joins = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < maps.columns && y < maps.rows && pieceOf[maps.index(x, y)] < 0 &&
               maps.core[maps.index(x, y)] >= kCoreThreshold;
    };
    std::vector<std::pair<int, int>> stack{{column, row}};
    pieceOf[maps.index(column, row)] = id;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        piece.cells.emplace_back(x, y);
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            if (joins(x + dx, y + dy)) {
                pieceOf[maps.index(x + dx, y + dy)] = id;
                stack.emplace_back(x + dx, y + dy);
            }
        }
    }
    return piece;
}

/// The pieces of core cells at least kCoreThreshold likely, joined side by side or one above the other.
std::vector<Piece> corePieces(const LineMaps& maps) {
    if (maps.core.empty()) {
        return {};
    }
    std::vector<int> pieceOf(maps.core.size(), -1);
    std::vector<Piece> pieces;
    for (int row = 0; row < maps.rows; ++row) {
        for (int column = 0; column < maps.columns; ++column) {
            if (pieceOf[maps.index(column, row)] < 0 && maps.core[maps.index(column, row)] >= kCoreThreshold) {
                pieces.push_back(pieceAt(maps, column, row, static_cast<int>(pieces.size()), pieceOf));
            }
        }
    }
    return pieces;
}

/// `piece` split between its rows where a row holds fewer than half the cells of its fullest row.
std::vector<Piece> splitBetweenRows(const Piece& piece) {
    int top = piece.cells.front().second;
    int bottom = top;
    for (const auto& cell : piece.cells) {
        top = std::min(top, cell.second);
        bottom = std::max(bottom, cell.second);
    }
    std::vector<int> counts(static_cast<std::size_t>(bottom - top + 1), 0);
    for (const auto& cell : piece.cells) {
        ++counts[static_cast<std::size_t>(cell.second - top)];
    }
    const int fullest = *std::max_element(counts.begin(), counts.end());
    // Each row's part: rows of fewer cells part the rows around them and belong to no line.
    std::vector<int> partOfRow(counts.size(), -1);
    int parts = 0;
    bool inPart = false;
    for (std::size_t r = 0; r < counts.size(); ++r) {
        const bool full = 2 * counts[r] >= fullest;
        if (full && !inPart) {
            ++parts;
        }
        inPart = full;
        partOfRow[r] = full ? parts - 1 : -1;
    }
    std::vector<Piece> split(static_cast<std::size_t>(parts));
    for (const auto& cell : piece.cells) {
        const int part = partOfRow[static_cast<std::size_t>(cell.second - top)];
        if (part >= 0) {
            split[static_cast<std::size_t>(part)].cells.push_back(cell);
        }
    }
    return split;
}

/// The box of `piece` (see lineBoxesFromMaps); nullopt when it gives no line.
std::optional<PixelBox> boxOf(const Piece& piece, const LineMaps& maps, int width, int height) {
    if (piece.cells.size() < 2) {
        return std::nullopt;
    }
    int left = maps.columns;
    int right = 0;
    double rowSum = 0;
    std::vector<float> heights;
    heights.reserve(piece.cells.size());
    for (const auto& [column, row] : piece.cells) {
        left = std::min(left, column);
        right = std::max(right, column + 1);
        rowSum += row + 0.5;
        heights.push_back(maps.log2Height[maps.index(column, row)]);
    }
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    const double lineHeight = std::exp2(std::clamp(static_cast<double>(*middle), 0.0, 12.0));
    const double centre = rowSum / static_cast<double>(piece.cells.size()) * maps.stride;
    PixelBox box{std::max(0, left * maps.stride), std::max(0, static_cast<int>(std::lround(centre - lineHeight / 2))),
                 std::min(width, right * maps.stride),
                 std::min(height, static_cast<int>(std::lround(centre + lineHeight / 2)))};
    if (box.height() <= 0 || box.width() < kMinLineWidthShare * box.height()) {
        return std::nullopt;
    }
    return box;
}

/// `boxes` in rows from top to bottom, each row from left to right: a box whose middle lies within the
/// height of a row's first (topmost) box is of its row.
std::vector<PixelBox> inReadingOrder(std::vector<PixelBox> boxes) {
    std::sort(boxes.begin(), boxes.end(), [](const PixelBox& a, const PixelBox& b) {
        return std::pair{a.top, a.left} < std::pair{b.top, b.left};
    });
    std::vector<PixelBox> ordered;
    ordered.reserve(boxes.size());
    std::vector<bool> placed(boxes.size(), false);
    for (std::size_t first = 0; first < boxes.size(); ++first) {
        if (placed[first]) {
            continue;
        }
        const std::size_t rowStart = ordered.size();
        for (std::size_t i = first; i < boxes.size(); ++i) {
            const int middle = (boxes[i].top + boxes[i].bottom) / 2;
            if (!placed[i] && middle >= boxes[first].top && middle < boxes[first].bottom) {
                placed[i] = true;
                ordered.push_back(boxes[i]);
            }
        }
        std::sort(ordered.begin() + static_cast<std::ptrdiff_t>(rowStart), ordered.end(),
                  [](const PixelBox& a, const PixelBox& b) { return a.left < b.left; });
    }
    return ordered;
}

}  // namespace

std::unique_ptr<LineMapNetwork> loadLineDetector(std::span<const std::uint8_t> weights) {
    const std::optional<std::vector<LayerWeights>> parsed = parseWeights(weights);
    if (!parsed) {
        return nullptr;
    }
    std::vector<DetectorLayer> layers;
    int stride = 1;
    for (const LayerWeights& layer : *parsed) {
        const bool pools2x2 =
            layer.kind == LayerShape::Kind::MaxPooling && layer.kernelRows == 2 && layer.kernelColumns == 2;
        if (pools2x2 && !layers.empty() && layers.back().shape.kind == LayerShape::Kind::Convolution &&
            !layers.back().pooled) {
            layers.back().pooled = true;
            stride *= 2;
            continue;
        }
        DetectorLayer& run = layers.emplace_back();
        run.shape = layer;
        switch (layer.kind) {
            case LayerShape::Kind::MaxPooling:
                if (layer.kernelRows != layer.kernelColumns) {
                    return nullptr;  // the maps' cells are square
                }
                stride *= layer.kernelRows;
                break;
            case LayerShape::Kind::Convolution:
                run.weights = layer.weights;
                run.bias = layer.bias;
                break;
            case LayerShape::Kind::LineContext:
                return nullptr;
        }
    }
    const DetectorLayer& last = layers.back();
    if (last.shape.kind != LayerShape::Kind::Convolution || last.shape.outChannels != kMapCount || last.shape.relu ||
        last.pooled) {
        return nullptr;
    }
    return std::make_unique<OwnLineDetector>(std::move(layers), stride);
}

std::vector<PixelBox> lineBoxesFromMaps(const LineMaps& maps, int width, int height) {
    std::vector<PixelBox> boxes;
    for (const Piece& piece : corePieces(maps)) {
        for (const Piece& part : splitBetweenRows(piece)) {
            if (const std::optional<PixelBox> box = boxOf(part, maps, width, height)) {
                boxes.push_back(*box);
            }
        }
    }
    return inReadingOrder(std::move(boxes));
    return boxes;
}

std::vector<TextLine> detectTextLines(const GreyView& grey, LineMapNetwork& network) {
    std::vector<TextLine> lines;
    for (const PixelBox& box : lineBoxesFromMaps(network.mapsOf(grey), grey.width, grey.height)) {
        lines.push_back(TextLine{box, true});
    }
    return lines;
}

}  // namespace trr::clock_text
