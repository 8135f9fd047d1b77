#pragma once

// The flat weights file of a clock-text network, as scripts/clocknet/onnx_to_weights.py writes it: the
// magic "CLKNET1\0", a layer count, then each layer's kind, shape and little-endian float32 values.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace trr::clock_text {

/// What a layer of the network is, apart from its values: its kind and its shape.
struct LayerShape {
    enum class Kind { Convolution, MaxPooling, LineContext } kind = Kind::Convolution;
    int outChannels = 0;
    int inChannels = 0;
    int kernelRows = 0;
    int kernelColumns = 0;
    int padRows = 0;
    int padColumns = 0;
    bool relu = false;
    int hidden = 0;  ///< a line context's squeezed values
};

/// One layer of the network as the file stores it; every matrix row by row.
struct LayerWeights : LayerShape {
    /// A convolution's: out channels x (in channels * kernel rows * kernel columns). A line context's first
    /// step: hidden x channels.
    std::vector<float> weights;
    std::vector<float> bias;           ///< out channels, or hidden
    std::vector<float> exciteWeights;  ///< a line context's second step: channels x hidden
    std::vector<float> exciteBias;     ///< channels
};

/// The layers stored in `bytes`, first to last; nullopt when the bytes are not such a file whole (a short
/// or padded file, a shape beyond the limits of our networks, a layer whose input does not fit the one
/// before).
std::optional<std::vector<LayerWeights>> parseWeights(std::span<const std::uint8_t> bytes);

}  // namespace trr::clock_text
