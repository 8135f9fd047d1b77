#include "clock_text/weights_format.h"

#include <array>
#include <cstring>

namespace trr::clock_text {
namespace {

/// Limits that no network of ours comes near; a file beyond them is refused rather than trusted.
constexpr std::uint32_t kMaxLayers = 64;
constexpr std::uint32_t kMaxChannels = 1024;
constexpr std::uint32_t kMaxKernel = 7;

/// Reads little-endian values from the bytes of a weights file; ok() turns false at the first short read.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t word() {
        std::array<unsigned char, 4> b{};
        take(b.data(), b.size());
        return b[0] | (b[1] << 8U) | (b[2] << 16U) | (static_cast<std::uint32_t>(b[3]) << 24U);
    }

    void floats(float* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t bits = word();
            std::memcpy(&out[i], &bits, sizeof bits);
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

}  // namespace

std::optional<std::vector<LayerWeights>> parseWeights(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    std::array<char, 8> magic{};
    reader.take(magic.data(), magic.size());
    if (!reader.ok() || std::memcmp(magic.data(), "CLKNET1", 8) != 0) {
        return std::nullopt;
    }
    const std::uint32_t count = reader.word();
    if (count == 0 || count > kMaxLayers) {
        return std::nullopt;
    }
    const auto readFloats = [&reader](std::vector<float>& values, std::size_t size) {
        values.resize(size);
        reader.floats(values.data(), size);
    };
    std::vector<LayerWeights> layers(count);
    int channels = 1;
    for (LayerWeights& layer : layers) {
        const std::uint32_t kind = reader.word();
        if (kind == 1) {
            std::array<std::uint32_t, 7> shape{};
            for (std::uint32_t& value : shape) {
                value = reader.word();
            }
            const auto [outChannels, inChannels, kernelRows, kernelColumns, padRows, padColumns, relu] = shape;
            if (outChannels == 0 || outChannels > kMaxChannels || static_cast<int>(inChannels) != channels ||
                kernelRows == 0 || kernelRows > kMaxKernel || kernelColumns == 0 || kernelColumns > kMaxKernel ||
                padRows >= kernelRows || padColumns >= kernelColumns || relu > 1) {
                return std::nullopt;
            }
            layer.kind = LayerWeights::Kind::Convolution;
            layer.outChannels = static_cast<int>(outChannels);
            layer.inChannels = static_cast<int>(inChannels);
            layer.kernelRows = static_cast<int>(kernelRows);
            layer.kernelColumns = static_cast<int>(kernelColumns);
            layer.padRows = static_cast<int>(padRows);
            layer.padColumns = static_cast<int>(padColumns);
            layer.relu = relu == 1;
            readFloats(layer.weights, static_cast<std::size_t>(outChannels) * inChannels * kernelRows * kernelColumns);
            readFloats(layer.bias, outChannels);
            channels = layer.outChannels;
        } else if (kind == 2) {
            layer.kind = LayerWeights::Kind::MaxPooling;
            layer.kernelRows = static_cast<int>(reader.word());
            layer.kernelColumns = static_cast<int>(reader.word());
            if (layer.kernelRows < 1 || layer.kernelRows > static_cast<int>(kMaxKernel) || layer.kernelColumns < 1 ||
                layer.kernelColumns > static_cast<int>(kMaxKernel)) {
                return std::nullopt;
            }
        } else if (kind == 3) {
            const std::uint32_t hidden = reader.word();
            if (hidden == 0 || hidden > kMaxChannels) {
                return std::nullopt;
            }
            layer.kind = LayerWeights::Kind::LineContext;
            layer.inChannels = channels;
            layer.outChannels = channels;
            layer.hidden = static_cast<int>(hidden);
            readFloats(layer.weights, static_cast<std::size_t>(hidden) * channels);
            readFloats(layer.bias, hidden);
            readFloats(layer.exciteWeights, static_cast<std::size_t>(channels) * hidden);
            readFloats(layer.exciteBias, static_cast<std::size_t>(channels));
        } else {
            return std::nullopt;
        }
        if (!reader.ok()) {
            return std::nullopt;
        }
    }
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return layers;
}

}  // namespace trr::clock_text
