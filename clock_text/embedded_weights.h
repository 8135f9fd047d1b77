#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace trr::clock_text {

/// The weights files of the clock-text networks the worker runs, in the order of its panel, built into the
/// program (models/ at build time), so that the worker reads no file to find them.
std::vector<std::span<const std::uint8_t>> embeddedWeights();

/// The weights file of the line detector built into the program (models/linedet.weights), or no bytes when
/// it was built without (TRR_LINE_DETECTOR off).
std::span<const std::uint8_t> embeddedLineDetectorWeights();

}  // namespace trr::clock_text
