#pragma once

#include <cstdint>
#include <span>

#include "platform/clocknet_network.h"

namespace trr::platform {

/// The clock-text network the worker runs, built into the program (models/ at build time), so that the
/// worker reads no file to find it.
std::span<const std::uint8_t> embeddedClockNetModel();

/// The format of embeddedClockNetModel(): our own weights, or the ONNX export when the worker is built to run
/// it with OpenCV.
ClockNetFormat embeddedClockNetFormat();

}  // namespace trr::platform
