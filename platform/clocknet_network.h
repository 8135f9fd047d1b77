#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/clocknet_line_finder.h"
#include "platform/text_recognizer.h"

namespace trr::platform {

/// How a clock-text network is stored: the flat weights file of scripts/clocknet/onnx_to_weights.py, run by
/// our own inference, or the ONNX export, run by OpenCV's DNN module.
enum class ClockNetFormat { OwnWeights, Onnx };

/// The line recognizer for clock text: a convolutional network read with CTC.
/// It reads digits, the colon, full stop, comma, hyphen-minus, U+2212, U+2013, the letter O (plain and
/// fullwidth) and space; every other glyph reads as U+FFFD, so that other text never has the form of a time,
/// and an icon beside the text (a play sign, a clock face) parts the line into the items on either side.
class ClockNetwork {
public:
    /// The network stored in `model`, which is copied. Null when it is not such a network, or when it is
    /// ONNX and the recognizer was built without OpenCV. Writes nothing to standard output or standard error.
    static std::unique_ptr<ClockNetwork> fromModel(std::span<const std::uint8_t> model, ClockNetFormat format);

    /// The network in the file `modelPath`: ONNX when its name ends in .onnx, otherwise our weights file.
    /// Null when the file cannot be read or holds no such network.
    static std::unique_ptr<ClockNetwork> load(const std::string& modelPath);

    ~ClockNetwork();
    ClockNetwork(const ClockNetwork&) = delete;
    ClockNetwork& operator=(const ClockNetwork&) = delete;
    ClockNetwork(ClockNetwork&&) = delete;
    ClockNetwork& operator=(ClockNetwork&&) = delete;

    /// The best reading of the text line whose ink lies in `box` of `grey`, as the items that icons part it
    /// into, left to right: each the text between two icons, without the blanks beside an icon, with the
    /// network's confidence in it (the product of the probabilities of its characters, 0 to 1). Only an icon
    /// with a blank on each side that has text parts the line; one read right against a character stays in
    /// the text as U+FFFD. A colon between digits whose ink reaches below theirs is the semicolon it is, and
    /// reads as ";". A line without such icons is one item; a line of which the network reads nothing,
    /// or only icons, has none. Throws when the network fails to run.
    [[nodiscard]] std::vector<RecognizedText> readLine(const GreyView& grey, const PixelBox& box);

private:
    struct Impl;
    explicit ClockNetwork(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace trr::platform
