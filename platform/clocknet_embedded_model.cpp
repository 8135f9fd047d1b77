#include "platform/clocknet_embedded_model.h"

// Defined by clocknet_embedded_model.S, which the build makes from clocknet_embedded_model.S.in.
extern "C" const std::uint8_t trr_clocknet_model_begin[];
extern "C" const std::uint8_t trr_clocknet_model_end[];

namespace trr::platform {

std::span<const std::uint8_t> embeddedClockNetModel() {
    return {static_cast<const std::uint8_t*>(trr_clocknet_model_begin),
            static_cast<const std::uint8_t*>(trr_clocknet_model_end)};
}

ClockNetFormat embeddedClockNetFormat() {
#ifdef TRR_CLOCKNET_EMBEDDED_ONNX
    return ClockNetFormat::Onnx;
#else
    return ClockNetFormat::OwnWeights;
#endif
}

}  // namespace trr::platform
