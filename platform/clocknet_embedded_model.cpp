#include "platform/clocknet_embedded_model.h"

namespace trr::platform {

/// Where one network's bytes begin and end, as clocknet_embedded_model.S lists them.
struct EmbeddedModelBytes {
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

}  // namespace trr::platform

// Defined by clocknet_embedded_model.S, which the build makes from clocknet_embedded_model.S.in.
extern "C" const trr::platform::EmbeddedModelBytes trr_clocknet_models[];
extern "C" const std::uint32_t trr_clocknet_model_count;

namespace trr::platform {

std::vector<std::span<const std::uint8_t>> embeddedClockNetModels() {
    const std::span<const EmbeddedModelBytes> table(static_cast<const EmbeddedModelBytes*>(trr_clocknet_models),
                                                    trr_clocknet_model_count);
    std::vector<std::span<const std::uint8_t>> models;
    models.reserve(table.size());
    for (const EmbeddedModelBytes& model : table) {
        models.emplace_back(model.begin, model.end);
    }
    return models;
}

ClockNetFormat embeddedClockNetFormat() {
#ifdef TRR_CLOCKNET_EMBEDDED_ONNX
    return ClockNetFormat::Onnx;
#else
    return ClockNetFormat::OwnWeights;
#endif
}

}  // namespace trr::platform
