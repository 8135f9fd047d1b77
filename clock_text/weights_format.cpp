#include "clock_text/weights_format.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace trr::clock_text {
namespace {

/// The file's first bytes, its terminating zero included.
constexpr auto kMagic = std::to_array("CLKNET1");

/// The number that leads each layer in the file.
enum class StoredKind : std::uint32_t { Convolution = 1, MaxPooling = 2, LineContext = 3 };

/// Limits that no network of ours comes near; a file beyond them is refused rather than trusted.
constexpr std::uint32_t kMaxLayers = 64;
constexpr std::uint32_t kMaxChannels = 1024;
constexpr std::uint32_t kMaxKernel = 7;

constexpr unsigned kBitsPerByte = 8;

/// Reads little-endian values from the bytes of a weights file; ok() turns false at the first short read.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t word() {
        std::array<unsigned char, sizeof(std::uint32_t)> b{};
        take(b.data(), b.size());
        std::uint32_t value = 0;
        for (std::size_t i = b.size(); i-- > 0;) {
            value = (value << kBitsPerByte) | b[i];
        }
        return value;
    }

    /// `values` resized to `count` floats, read from the file (zeros after a short read).
    void floats(std::vector<float>& values, std::size_t count) {
        values.resize(count);
        for (float& value : values) {
            const std::uint32_t bits = word();
            std::memcpy(&value, &bits, sizeof bits);
        }
    }

    bool take(void* out, std::size_t count) {
        if (!ok_ || bytes_.size() - offset_ < count) {
            ok_ = false;
            std::memset(out, 0, count);
            return false;
        }
        std::memcpy(out, bytes_.data() + offset_, count);
        offset_ += count;
        return true;
    }

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] bool atEnd() const { return offset_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    bool ok_ = true;
};

/// A convolution's shape, in the order the file stores it.
struct ConvolutionShape {
    std::uint32_t outChannels = 0;
    std::uint32_t inChannels = 0;
    std::uint32_t kernelRows = 0;
    std::uint32_t kernelColumns = 0;
    std::uint32_t padRows = 0;
    std::uint32_t padColumns = 0;
    std::uint32_t relu = 0;
};

/// A convolution over `channels` input channels into `layer`; false when its shape is beyond our limits or
/// does not fit its input.
bool readConvolution(Reader& reader, int channels, LayerWeights& layer) {
    // The braces read the words in order.
    const ConvolutionShape shape{reader.word(), reader.word(), reader.word(), reader.word(),
                                 reader.word(), reader.word(), reader.word()};
    if (shape.outChannels == 0 || shape.outChannels > kMaxChannels || static_cast<int>(shape.inChannels) != channels ||
        shape.kernelRows == 0 || shape.kernelRows > kMaxKernel || shape.kernelColumns == 0 ||
        shape.kernelColumns > kMaxKernel || shape.padRows >= shape.kernelRows ||
        shape.padColumns >= shape.kernelColumns || shape.relu > 1) {
        return false;
    }
    layer.kind = LayerWeights::Kind::Convolution;
    layer.outChannels = static_cast<int>(shape.outChannels);
    layer.inChannels = static_cast<int>(shape.inChannels);
    layer.kernelRows = static_cast<int>(shape.kernelRows);
    layer.kernelColumns = static_cast<int>(shape.kernelColumns);
    layer.padRows = static_cast<int>(shape.padRows);
    layer.padColumns = static_cast<int>(shape.padColumns);
    layer.relu = shape.relu == 1;
    reader.floats(layer.weights, static_cast<std::size_t>(shape.outChannels) * shape.inChannels * shape.kernelRows *
                                     shape.kernelColumns);
    reader.floats(layer.bias, shape.outChannels);
    return true;
}

/// A max pooling into `layer`; false when its window is beyond our limits.
bool readMaxPooling(Reader& reader, LayerWeights& layer) {
    layer.kind = LayerWeights::Kind::MaxPooling;
    layer.kernelRows = static_cast<int>(reader.word());
    layer.kernelColumns = static_cast<int>(reader.word());
    return layer.kernelRows >= 1 && layer.kernelRows <= static_cast<int>(kMaxKernel) && layer.kernelColumns >= 1 &&
           layer.kernelColumns <= static_cast<int>(kMaxKernel);
}

/// A line context over `channels` channels into `layer`; false when it has no hidden values or too many.
bool readLineContext(Reader& reader, int channels, LayerWeights& layer) {
    const std::uint32_t hidden = reader.word();
    if (hidden == 0 || hidden > kMaxChannels) {
        return false;
    }
    layer.kind = LayerWeights::Kind::LineContext;
    layer.inChannels = channels;
    layer.outChannels = channels;
    layer.hidden = static_cast<int>(hidden);
    reader.floats(layer.weights, static_cast<std::size_t>(hidden) * channels);
    reader.floats(layer.bias, hidden);
    reader.floats(layer.exciteWeights, static_cast<std::size_t>(channels) * hidden);
    reader.floats(layer.exciteBias, static_cast<std::size_t>(channels));
    return true;
}

/// The next layer, whose input has `channels` channels, into `layer`; false when it is not one of ours.
bool readLayer(Reader& reader, int channels, LayerWeights& layer) {
    switch (static_cast<StoredKind>(reader.word())) {
        case StoredKind::Convolution:
            return readConvolution(reader, channels, layer);
        case StoredKind::MaxPooling:
            return readMaxPooling(reader, layer);
        case StoredKind::LineContext:
            return readLineContext(reader, channels, layer);
    }
    return false;
}

}  // namespace

std::optional<std::vector<LayerWeights>> parseWeights(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    std::remove_const_t<decltype(kMagic)> magic{};
    reader.take(magic.data(), magic.size());
    if (!reader.ok() || magic != kMagic) {
        return std::nullopt;
    }
    const std::uint32_t count = reader.word();
    if (count == 0 || count > kMaxLayers) {
        return std::nullopt;
    }
    std::vector<LayerWeights> layers(count);
    int channels = 1;
    for (LayerWeights& layer : layers) {
        if (!readLayer(reader, channels, layer) || !reader.ok()) {
            return std::nullopt;
        }
        if (layer.kind == LayerWeights::Kind::Convolution) {
            channels = layer.outChannels;
        }
    }
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return layers;
}

}  // namespace trr::clock_text
