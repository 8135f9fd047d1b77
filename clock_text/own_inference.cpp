#include "clock_text/own_inference.h"

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "clock_text/weights_format.h"

namespace trr::clock_text {
namespace {

using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

struct Tensor {
    int channels = 0;
    int rows = 0;
    int columns = 0;
    std::vector<float> values;  ///< channel by channel, row by row
};

/// A layer as the inference runs it: the file's shape, its values as Eigen matrices.
struct Layer : LayerShape {
    RowMatrix weights;  ///< out channels x (in channels * kernel rows * kernel columns)
    Eigen::VectorXf bias;
    // The line context's second step (the first is in weights and bias): channels x hidden
    RowMatrix exciteWeights;
    Eigen::VectorXf exciteBias;
};

// The product of a convolution's weights and its inputs is nearly all of the network's time. On a processor
// with AVX-512, or with AVX2 and FMA, it runs in our own kernels below, built for those instructions alone and
// chosen when the worker starts, straight from the padded input; the channels of a layer beyond its last
// whole block of four are summed as Eigen sums them, so that every kernel gives the same scores. Elsewhere
// Eigen's product over im2col patches runs, built for the baseline instruction set. (Eigen itself cannot be
// built twice for two instruction sets in one program: its inline functions would clash.)

using Vector8 = float __attribute__((vector_size(32)));
using Vector16 = float __attribute__((vector_size(64)));

/// A convolution by our kernel: out (rows channels, each outRows x outColumns, row by row) = weights (rows x
/// depth) applied to `input` + bias, at least 0 when `relu`, for rows a multiple of 4. `input` holds the
/// input's channels with their padding as zeros, rowStride floats a row, and room after its last row for two
/// vectors; offsets[k] is where the input of weight column k (channel, kernel row, kernel column) lies from
/// an output position's own place in it. (Over im2col patches, the input is the patches, of one output row,
/// and weight column k reads patch row k.)
struct BlockConvolution {
    const float* weights = nullptr;
    const std::int32_t* offsets = nullptr;
    const float* input = nullptr;
    const float* bias = nullptr;
    float* out = nullptr;
    int rows = 0;
    int depth = 0;
    int outRows = 0;
    int outColumns = 0;
    int rowStride = 0;
    bool relu = false;
};

/// The sums of one block: `kChannels` channels, `kVectors` vectors of columns each.
template <typename Vector, int kChannels, int kVectors>
using BlockSums = std::array<std::array<Vector, kVectors>, kChannels>;

/// The weighted sums, without bias, of channels row to row + kChannels - 1 over the `kVectors` vectors of
/// columns whose input starts at `base`.
template <typename Vector, int kChannels, int kVectors>
[[gnu::always_inline]] inline BlockSums<Vector, kChannels, kVectors> sumBlock(const BlockConvolution& conv,
                                                                              const float* base, int row) {
    constexpr int kLanes = sizeof(Vector) / sizeof(float);
    BlockSums<Vector, kChannels, kVectors> sums{};
    std::array<const float*, kChannels> weightRows{};
    for (int i = 0; i < kChannels; ++i) {
        weightRows[i] = conv.weights + static_cast<std::ptrdiff_t>(row + i) * conv.depth;
    }
    for (int k = 0; k < conv.depth; ++k) {
        const float* patch = base + conv.offsets[k];
        std::array<Vector, kVectors> inputs;
        for (int v = 0; v < kVectors; ++v) {
            __builtin_memcpy(&inputs[v], patch + static_cast<std::ptrdiff_t>(v) * kLanes, sizeof(Vector));
        }
        for (int i = 0; i < kChannels; ++i) {
            const float weight = weightRows[i][k];
            for (int v = 0; v < kVectors; ++v) {
                sums[i][v] += weight * inputs[v];
            }
        }
    }
    return sums;
}

/// Adds the bias to the sums of channels row to row + kChannels - 1, clips them at 0 when `relu`, and
/// stores the first `width` columns of each at output row y, from `column` on.
template <typename Vector, int kChannels, int kVectors>
[[gnu::always_inline]] inline void storeBlock(const BlockConvolution& conv,
                                              BlockSums<Vector, kChannels, kVectors>& sums, int row, int y,
                                              int column, int width) {
    constexpr int kLanes = sizeof(Vector) / sizeof(float);
    const std::ptrdiff_t positions = static_cast<std::ptrdiff_t>(conv.outRows) * conv.outColumns;
    for (int i = 0; i < kChannels; ++i) {
        float* target = conv.out + (row + i) * positions + static_cast<std::ptrdiff_t>(y) * conv.outColumns + column;
        for (int v = 0; v < kVectors; ++v) {
            sums[i][v] += conv.bias[row + i];
            if (conv.relu) {
                sums[i][v] = sums[i][v] > 0 ? sums[i][v] : Vector{};
            }
            const int stored = std::min(width - v * kLanes, kLanes);
            float* vectorTarget = target + static_cast<std::ptrdiff_t>(v) * kLanes;
            if (stored == kLanes) {
                __builtin_memcpy(vectorTarget, &sums[i][v], sizeof(Vector));
            } else if (stored > 0) {
                __builtin_memcpy(vectorTarget, &sums[i][v], sizeof(float) * stored);
            }
        }
    }
}

/// The block of kChannels channels from `row` at the columns from `column` (`width` of them) of output row y.
template <typename Vector, int kChannels>
[[gnu::always_inline]] inline void convolveBlock(const BlockConvolution& conv, const float* base, int row, int y,
                                                 int column, int width) {
    constexpr int kLanes = sizeof(Vector) / sizeof(float);
    if (width <= kLanes) {
        BlockSums<Vector, kChannels, 1> sums = sumBlock<Vector, kChannels, 1>(conv, base, row);
        storeBlock<Vector, kChannels, 1>(conv, sums, row, y, column, width);
    } else {
        BlockSums<Vector, kChannels, 2> sums = sumBlock<Vector, kChannels, 2>(conv, base, row);
        storeBlock<Vector, kChannels, 2>(conv, sums, row, y, column, width);
    }
}

/// Runs `conv` kChannels channels (then four, for the rows left) and two vectors of columns of one output
/// row at a time, their sums in registers, and a last block of one vector's columns or fewer as one vector;
/// inlined, with its parts, into each function below, which builds it for its instruction set. Each output
/// sums its products in the same order whatever the block, so every block gives the same scores.
template <typename Vector, int kChannels>
[[gnu::always_inline]] inline void convolveBlocks(const BlockConvolution& conv) {
    constexpr int kLanes = sizeof(Vector) / sizeof(float);
    for (int y = 0; y < conv.outRows; ++y) {
        for (int column = 0; column < conv.outColumns; column += 2 * kLanes) {
            const int width = conv.outColumns - column < 2 * kLanes ? conv.outColumns - column : 2 * kLanes;
            const float* base = conv.input + static_cast<std::ptrdiff_t>(y) * conv.rowStride + column;
            int row = 0;
            for (; row + kChannels <= conv.rows; row += kChannels) {
                convolveBlock<Vector, kChannels>(conv, base, row, y, column, width);
            }
            for (; row < conv.rows; row += 4) {
                convolveBlock<Vector, 4>(conv, base, row, y, column, width);
            }
        }
    }
}

/// The channels of a block: AVX2's sixteen registers hold the sums of four; AVX-512's thirty-two those of
/// eight, which read each input vector for twice as many channels.
constexpr int kAvx2BlockChannels = 4;
constexpr int kAvx512BlockChannels = 8;

__attribute__((target("avx2,fma"))) void convolveBlocksAvx2(const BlockConvolution& conv) {
    convolveBlocks<Vector8, kAvx2BlockChannels>(conv);
}

__attribute__((target("avx512f"))) void convolveBlocksAvx512(const BlockConvolution& conv) {
    convolveBlocks<Vector16, kAvx512BlockChannels>(conv);
}

/// The product a scorer runs its convolutions with.
enum class Product { Eigen, Avx2, Avx512 };

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

bool processorHasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

/// Columns of the im2col patches are padded with zeros to a multiple of this, so that our kernels cover
/// them all in whole blocks (two vectors of 16 floats for AVX-512, two blocks of the AVX2 kernel's).
constexpr int kColumnBlock = 32;

/// result = weights * the first result.cols() columns of `patches` + bias, at least 0 when `relu`: by our
/// kernel over the rows that fill whole blocks and by Eigen over the rest, or by Eigen alone.
void multiply(const Layer& layer, const RowMatrix& patches, Eigen::Map<RowMatrix>& result, Product product) {
    const auto rows = static_cast<int>(layer.weights.rows());
    const auto columns = static_cast<int>(result.cols());
    const int blockRows = product == Product::Eigen ? 0 : rows / 4 * 4;
    if (blockRows > 0) {
        // The patches as the input of a convolution of one output row, weight column k reading patch row k.
        std::vector<std::int32_t> offsets(static_cast<std::size_t>(layer.weights.cols()));
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            offsets[k] = static_cast<std::int32_t>(k * static_cast<std::size_t>(patches.cols()));
        }
        const auto kernel = product == Product::Avx512 ? convolveBlocksAvx512 : convolveBlocksAvx2;
        kernel({.weights = layer.weights.data(),
                .offsets = offsets.data(),
                .input = patches.data(),
                .bias = layer.bias.data(),
                .out = result.data(),
                .rows = blockRows,
                .depth = static_cast<int>(layer.weights.cols()),
                .outRows = 1,
                .outColumns = columns,
                .rowStride = 0,
                .relu = layer.relu});
    }
    if (blockRows < rows) {
        auto rest = result.bottomRows(rows - blockRows);
        rest.noalias() = layer.weights.bottomRows(rows - blockRows) * patches.leftCols(columns);
        rest.colwise() += layer.bias.tail(rows - blockRows);
        if (layer.relu) {
            rest = rest.cwiseMax(0.0F);
        }
    }
}

/// A layer's output as a convolution straight from its input leaves it: each channel's rows `rowStride`
/// floats apart, of which the first `columns` are the output's, channels `planeStride` floats apart.
struct StridedPlanes {
    const float* values = nullptr;
    int channels = 0;
    int rows = 0;
    int columns = 0;
    int rowStride = 0;
    int planeStride = 0;

    [[nodiscard]] const float* row(int channel, int y) const {
        return values + static_cast<std::ptrdiff_t>(channel) * planeStride + static_cast<std::ptrdiff_t>(y) * rowStride;
    }
};

/// The buffers that the layers of every network on a thread reuse from line to line, so that reading a line
/// allocates little and the panel's networks, read one after the other, work in the same memory.
struct Scratch {
    std::vector<float> padded;
    std::vector<float> spanned;
    std::vector<std::int32_t> offsets;
};

/// Channels `conv.rows` to `channels` - 1 of `conv`, which fill no block of four, as Eigen's product sums
/// them: each product rounded, then added in the order of the weights, then the bias.
void sumRemainingChannels(const BlockConvolution& conv, int channels) {
    const std::ptrdiff_t positions = static_cast<std::ptrdiff_t>(conv.outRows) * conv.outColumns;
    for (int channel = conv.rows; channel < channels; ++channel) {
        const float* weights = conv.weights + static_cast<std::ptrdiff_t>(channel) * conv.depth;
        for (int y = 0; y < conv.outRows; ++y) {
            float* sums = conv.out + channel * positions + static_cast<std::ptrdiff_t>(y) * conv.outColumns;
            const float* base = conv.input + static_cast<std::ptrdiff_t>(y) * conv.rowStride;
            std::fill(sums, sums + conv.outColumns, 0.0F);
            for (int k = 0; k < conv.depth; ++k) {
                const float* input = base + conv.offsets[k];
                const float weight = weights[k];
                for (int x = 0; x < conv.outColumns; ++x) {
                    sums[x] += weight * input[x];
                }
            }
            for (int x = 0; x < conv.outColumns; ++x) {
                sums[x] += conv.bias[channel];
                if (conv.relu) {
                    sums[x] = sums[x] > 0 ? sums[x] : 0.0F;  // as Eigen's cwiseMax(0): zero for -0 too
                }
            }
        }
    }
}

/// The convolution by one of our kernels straight from the input (see convolveBlocks), the channels that
/// fill no block of four summed as Eigen's product sums them; what it returns points into `scratch`. The
/// kernel runs row by row, or, where that takes fewer blocks of columns, over every place of the padded
/// input's rows as one long row (a narrow layer's rows then do not each fill a block of their own), the
/// places that fall in a row's padding left out of what it returns.
StridedPlanes convolveDirect(const Layer& layer, const Tensor& in, Product product, int outRows, int outColumns,
                             Scratch& scratch) {
    const int rowStride = in.columns + 2 * layer.padColumns;
    const int planeStride = (in.rows + 2 * layer.padRows) * rowStride;
    // A block's cost in vectors of columns: a last block of one vector's columns or fewer takes one.
    const auto blocks = [](int columns) { return (columns + kColumnBlock / 2 - 1) / (kColumnBlock / 2); };
    const int spannedColumns = (outRows - 1) * rowStride + outColumns;
    const bool oneLongRow = blocks(spannedColumns) < outRows * blocks(outColumns);
    // A block at the end of the long row reads up to a block and a kernel's width past the last plane.
    const std::size_t paddedSize =
        static_cast<std::size_t>(in.channels) * planeStride + kColumnBlock + layer.kernelColumns;
    // Only the padding is cleared, around each row as it is copied in: the rows fill the rest.
    scratch.padded.resize(paddedSize);
    float* const padded = scratch.padded.data();
    const std::ptrdiff_t paddingRows = static_cast<std::ptrdiff_t>(layer.padRows) * rowStride;
    for (int c = 0; c < in.channels; ++c) {
        float* const plane = padded + static_cast<std::ptrdiff_t>(c) * planeStride;
        std::fill(plane, plane + paddingRows, 0.0F);
        for (int y = 0; y < in.rows; ++y) {
            const float* source = in.values.data() + (static_cast<std::size_t>(c) * in.rows + y) * in.columns;
            float* const row = plane + paddingRows + static_cast<std::ptrdiff_t>(y) * rowStride;
            std::fill(row, row + layer.padColumns, 0.0F);
            std::copy(source, source + in.columns, row + layer.padColumns);
            std::fill(row + layer.padColumns + in.columns, row + rowStride, 0.0F);
        }
        std::fill(plane + paddingRows + static_cast<std::ptrdiff_t>(in.rows) * rowStride, plane + planeStride, 0.0F);
    }
    std::fill(padded + static_cast<std::ptrdiff_t>(in.channels) * planeStride, padded + paddedSize, 0.0F);
    scratch.offsets.clear();
    for (int c = 0; c < layer.inChannels; ++c) {
        for (int i = 0; i < layer.kernelRows; ++i) {
            for (int j = 0; j < layer.kernelColumns; ++j) {
                scratch.offsets.push_back(c * planeStride + i * rowStride + j);
            }
        }
    }
    const int planeSize = oneLongRow ? spannedColumns : outRows * outColumns;
    const int blockRows = layer.outChannels / 4 * 4;
    scratch.spanned.resize(static_cast<std::size_t>(layer.outChannels) * planeSize);
    const BlockConvolution conv{.weights = layer.weights.data(),
                                .offsets = scratch.offsets.data(),
                                .input = scratch.padded.data(),
                                .bias = layer.bias.data(),
                                .out = scratch.spanned.data(),
                                .rows = blockRows,
                                .depth = static_cast<int>(layer.weights.cols()),
                                .outRows = oneLongRow ? 1 : outRows,
                                .outColumns = oneLongRow ? spannedColumns : outColumns,
                                .rowStride = oneLongRow ? 0 : rowStride,
                                .relu = layer.relu};
    (product == Product::Avx512 ? convolveBlocksAvx512 : convolveBlocksAvx2)(conv);
    sumRemainingChannels(conv, layer.outChannels);
    return {
        scratch.spanned.data(), layer.outChannels, outRows, outColumns, oneLongRow ? rowStride : outColumns, planeSize};
}

/// The planes as a tensor of their own.
Tensor compacted(const StridedPlanes& planes) {
    Tensor out{planes.channels, planes.rows, planes.columns,
               std::vector<float>(static_cast<std::size_t>(planes.channels) * planes.rows * planes.columns)};
    float* target = out.values.data();
    for (int c = 0; c < planes.channels; ++c) {
        for (int y = 0; y < planes.rows; ++y) {
            target = std::copy_n(planes.row(c, y), planes.columns, target);
        }
    }
    return out;
}

/// One column of a convolution's weights: an input channel, and a row and a column of its kernel.
struct KernelTap {
    int channel = 0;
    int row = 0;
    int column = 0;
};

/// Fills the first outRows * outColumns floats of the im2col patch row of `tap`: for each output position
/// the input that the tap reads there, or zero where it reaches into the padding.
void fillPatchRow(const Layer& layer, const Tensor& in, KernelTap tap, int outRows, int outColumns, float* patchRow) {
    const float* plane = in.values.data() + static_cast<std::size_t>(tap.channel) * in.rows * in.columns;
    const int xFirst = std::clamp(layer.padColumns - tap.column, 0, outColumns);
    const int xEnd = std::clamp(in.columns + layer.padColumns - tap.column, xFirst, outColumns);
    for (int y = 0; y < outRows; ++y) {
        float* target = patchRow + static_cast<std::ptrdiff_t>(y) * outColumns;
        const int inY = y + tap.row - layer.padRows;
        if (inY < 0 || inY >= in.rows || xFirst == xEnd) {
            std::fill(target, target + outColumns, 0.0F);
            continue;
        }
        const float* source =
            plane + static_cast<std::size_t>(inY) * in.columns + (xFirst + tap.column - layer.padColumns);
        std::fill(target, target + xFirst, 0.0F);
        std::copy(source, source + (xEnd - xFirst), target + xFirst);
        std::fill(target + xEnd, target + outColumns, 0.0F);
    }
}

/// im2col: one row per (input channel, kernel row, kernel column), one column per output position, zero
/// where the kernel reaches into the padding and in the columns that fill the last block.
RowMatrix patchesOf(const Layer& layer, const Tensor& in, int outRows, int outColumns) {
    const int positions = outRows * outColumns;
    const auto paddedPositions = static_cast<Eigen::Index>(positions + kColumnBlock - 1) / kColumnBlock * kColumnBlock;
    RowMatrix patches(static_cast<Eigen::Index>(layer.inChannels) * layer.kernelRows * layer.kernelColumns,
                      paddedPositions);
    for (int c = 0; c < layer.inChannels; ++c) {
        for (int i = 0; i < layer.kernelRows; ++i) {
            for (int j = 0; j < layer.kernelColumns; ++j) {
                float* patchRow = patches.row((c * layer.kernelRows + i) * layer.kernelColumns + j).data();
                fillPatchRow(layer, in, {c, i, j}, outRows, outColumns, patchRow);
                std::fill(patchRow + positions, patchRow + paddedPositions, 0.0F);
            }
        }
    }
    return patches;
}

/// The planes of a tensor of its own, row after row.
StridedPlanes planesOf(const Tensor& tensor) {
    return {tensor.values.data(), tensor.channels, tensor.rows,
            tensor.columns,       tensor.columns,  tensor.rows * tensor.columns};
}

/// The convolution of `in` by `layer`. Its output lies in `out` or, from a convolution straight from the
/// input, in `scratch`; the planes returned say where.
StridedPlanes convolve(const Layer& layer, const Tensor& in, Product product, Scratch& scratch, Tensor& out) {
    const int outRows = in.rows + 2 * layer.padRows - layer.kernelRows + 1;
    const int outColumns = in.columns + 2 * layer.padColumns - layer.kernelColumns + 1;
    if (in.channels != layer.inChannels || outRows < 1 || outColumns < 1) {
        throw std::runtime_error("input does not fit the convolution");
    }
    if (product != Product::Eigen && layer.outChannels >= 4) {
        return convolveDirect(layer, in, product, outRows, outColumns, scratch);
    }
    const int positions = outRows * outColumns;
    const RowMatrix patches = patchesOf(layer, in, outRows, outColumns);
    out = Tensor{layer.outChannels, outRows, outColumns,
                 std::vector<float>(static_cast<std::size_t>(layer.outChannels) * positions)};
    Eigen::Map<RowMatrix> result(out.values.data(), layer.outChannels, positions);
    multiply(layer, patches, result, product);
    return planesOf(out);
}

/// keepLargest for windows of two columns, the networks' own, sixteen values of `target` at a time: its
/// evens and odds taken as std::max takes them (the one of `target` where neither is larger).
__attribute__((target("avx512f"))) int keepLargestOfPairsAvx512(float* target, const float* row, int columns) {
    constexpr int kLanes = 16;
    int x = 0;
    for (; x + kLanes <= columns; x += kLanes) {
        Vector16 left;
        Vector16 right;
        Vector16 largest;
        const float* pairs = row + static_cast<std::ptrdiff_t>(2) * x;
        __builtin_memcpy(&left, pairs, sizeof left);
        __builtin_memcpy(&right, pairs + kLanes, sizeof right);
        __builtin_memcpy(&largest, target + x, sizeof largest);
        const Vector16 even =
            __builtin_shufflevector(left, right, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const Vector16 odd =
            __builtin_shufflevector(left, right, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        largest = largest < even ? even : largest;
        largest = largest < odd ? odd : largest;
        __builtin_memcpy(target + x, &largest, sizeof largest);
    }
    return x;
}

/// Each of the `columns` values of `target` raised to the largest of the `windowColumns` values of `row`
/// under it.
void keepLargest(float* target, const float* row, int columns, int windowColumns) {
    if (windowColumns == 1) {
        for (int x = 0; x < columns; ++x) {
            target[x] = std::max(target[x], row[x]);
        }
        return;
    }
    int x = 0;
    if (windowColumns == 2 && processorHasAvx512()) {
        x = keepLargestOfPairsAvx512(target, row, columns);
    }
    for (; x < columns; ++x) {
        for (int j = 0; j < windowColumns; ++j) {
            target[x] = std::max(target[x], row[x * windowColumns + j]);
        }
    }
}

/// Each window's largest value, the windows of `layer`'s size side by side.
Tensor maxPool(const Layer& layer, const StridedPlanes& in) {
    Tensor out{in.channels, in.rows / layer.kernelRows, in.columns / layer.kernelColumns, {}};
    if (out.rows < 1 || out.columns < 1) {
        throw std::runtime_error("input smaller than the pooling window");
    }
    out.values.assign(static_cast<std::size_t>(out.channels) * out.rows * out.columns,
                      -std::numeric_limits<float>::infinity());
    float* target = out.values.data();
    for (int c = 0; c < in.channels; ++c) {
        for (int y = 0; y < out.rows; ++y, target += out.columns) {
            for (int i = 0; i < layer.kernelRows; ++i) {
                keepLargest(target, in.row(c, y * layer.kernelRows + i), out.columns, layer.kernelColumns);
            }
        }
    }
    return out;
}

/// Each channel weighed by what the whole line holds: its mean over all positions, squeezed to a few
/// values (with ReLU), then back to one weight a channel between 0 and 1 (a sigmoid).
void weighByLineContext(const Layer& layer, Tensor& tensor) {
    if (tensor.channels != layer.inChannels) {
        throw std::runtime_error("input does not fit the line context");
    }
    const auto positions = static_cast<Eigen::Index>(tensor.rows) * tensor.columns;
    Eigen::Map<RowMatrix> planes(tensor.values.data(), tensor.channels, positions);
    const Eigen::VectorXf means = planes.rowwise().mean();
    const Eigen::VectorXf squeezed = (layer.weights * means + layer.bias).cwiseMax(0.0F);
    const Eigen::VectorXf excited = layer.exciteWeights * squeezed + layer.exciteBias;
    for (Eigen::Index c = 0; c < planes.rows(); ++c) {
        planes.row(c) *= 1.0F / (1.0F + std::exp(-excited[c]));
    }
}

class OwnInference final : public LineNetwork {
public:
    OwnInference(std::vector<Layer> layers, Product product) : layers_(std::move(layers)), product_(product) {}

    std::vector<float> score(std::vector<float>& input, int rows, int width, int& steps) override {
        thread_local Scratch scratch;
        Tensor tensor{1, rows, width, std::move(input)};
        for (std::size_t i = 0; i < layers_.size(); ++i) {
            const Layer& layer = layers_[i];
            switch (layer.kind) {
                case Layer::Kind::Convolution: {
                    Tensor out;
                    const StridedPlanes planes = convolve(layer, tensor, product_, scratch, out);
                    // A pooling after the convolution reads its output where it lies.
                    if (i + 1 < layers_.size() && layers_[i + 1].kind == Layer::Kind::MaxPooling) {
                        tensor = maxPool(layers_[++i], planes);
                    } else {
                        tensor = planes.values == out.values.data() ? std::move(out) : compacted(planes);
                    }
                    break;
                }
                case Layer::Kind::MaxPooling:
                    tensor = maxPool(layer, planesOf(tensor));
                    break;
                case Layer::Kind::LineContext:
                    weighByLineContext(layer, tensor);
                    break;
            }
        }
        if (tensor.rows != 1) {
            throw std::runtime_error("the network does not end in one row");
        }
        steps = tensor.columns;
        return std::move(tensor.values);
    }

    [[nodiscard]] bool scoresTheSameInputAlike() const override { return true; }

private:
    std::vector<Layer> layers_;
    Product product_;
};

/// The layer in the form the inference runs it, its matrices copied from the file's rows.
Layer layerOf(const LayerWeights& stored) {
    const auto matrix = [](const std::vector<float>& values, Eigen::Index rows, Eigen::Index columns) {
        return RowMatrix(Eigen::Map<const RowMatrix>(values.data(), rows, columns));
    };
    const auto vector = [](const std::vector<float>& values) {
        return Eigen::VectorXf(
            Eigen::Map<const Eigen::VectorXf>(values.data(), static_cast<Eigen::Index>(values.size())));
    };
    Layer layer;
    static_cast<LayerShape&>(layer) = stored;
    switch (stored.kind) {
        case LayerWeights::Kind::Convolution:
            layer.weights =
                matrix(stored.weights, stored.outChannels,
                       static_cast<Eigen::Index>(stored.inChannels) * stored.kernelRows * stored.kernelColumns);
            layer.bias = vector(stored.bias);
            break;
        case LayerWeights::Kind::MaxPooling:
            break;
        case LayerWeights::Kind::LineContext:
            layer.weights = matrix(stored.weights, stored.hidden, stored.inChannels);
            layer.bias = vector(stored.bias);
            layer.exciteWeights = matrix(stored.exciteWeights, stored.inChannels, stored.hidden);
            layer.exciteBias = vector(stored.exciteBias);
            break;
    }
    return layer;
}

}  // namespace

std::unique_ptr<LineNetwork> loadOwnInference(std::span<const std::uint8_t> weights, OwnKernel kernel) {
    const std::optional<std::vector<LayerWeights>> stored = parseWeights(weights);
    if (!stored) {
        return nullptr;
    }
    std::vector<Layer> layers;
    layers.reserve(stored->size());
    for (const LayerWeights& layer : *stored) {
        layers.push_back(layerOf(layer));
    }
    Product product = Product::Eigen;
    if (kernel == OwnKernel::Fastest && processorHasAvx512()) {
        product = Product::Avx512;
    } else if ((kernel == OwnKernel::Fastest || kernel == OwnKernel::Avx2) && processorHasAvx2()) {
        product = Product::Avx2;
    }
    return std::make_unique<OwnInference>(std::move(layers), product);
}

}  // namespace trr::clock_text
