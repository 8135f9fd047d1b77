#pragma once

#include <memory>
#include <string>

#include "platform/clocknet_line_finder.h"
#include "platform/text_recognizer.h"

namespace trr::platform {

/// The line recognizer for clock text: a convolutional network read with CTC.
/// It reads digits, the colon, full stop, comma, hyphen-minus, U+2212, U+2013, the letter O (plain and
/// fullwidth) and space; every other glyph reads as U+FFFD, so that other text never has the form of a time.
class ClockNetwork {
public:
    /// Loads the network: an ONNX file (name ending in .onnx) is run by OpenCV's DNN module, a weights file
    /// of scripts/clocknet/onnx_to_weights.py by our own inference. Returns null when the file cannot be read
    /// or is not such a network. Writes nothing to standard output or standard error.
    static std::unique_ptr<ClockNetwork> load(const std::string& modelPath);

    ~ClockNetwork();
    ClockNetwork(const ClockNetwork&) = delete;
    ClockNetwork& operator=(const ClockNetwork&) = delete;
    ClockNetwork(ClockNetwork&&) = delete;
    ClockNetwork& operator=(ClockNetwork&&) = delete;

    /// The best reading of the text line whose ink lies in `box` of `grey`, with the network's confidence in
    /// it (the product of the probabilities of its characters, 0 to 1). The reading is empty when the
    /// network sees no character. Throws when the network fails to run.
    [[nodiscard]] RecognizedText readLine(const GreyView& grey, const PixelBox& box);

private:
    struct Impl;
    explicit ClockNetwork(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace trr::platform
