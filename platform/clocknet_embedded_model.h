#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/clocknet_network.h"

namespace trr::platform {

/// The clock-text networks the worker runs, in the order of its panel, built into the program (models/ at
/// build time), so that the worker reads no file to find them.
std::vector<std::span<const std::uint8_t>> embeddedClockNetModels();

/// The format of embeddedClockNetModels(): our own weights, or the ONNX exports when the worker is built to
/// run them with OpenCV.
ClockNetFormat embeddedClockNetFormat();

}  // namespace trr::platform
