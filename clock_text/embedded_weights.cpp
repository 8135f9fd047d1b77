/*
 * Wraps the weights that the assembler places in the program as spans over those same bytes, so
 * nothing is copied and the spans stay valid while the program runs.
 */
#include "clock_text/embedded_weights.h"

namespace trr::clock_text {

/// Where one network's bytes begin and end, as embedded_weights.S lists them.
struct EmbeddedWeightsBytes {
    // Order and size of these two pointers must match the assembled table, which no compiler
    // checks.
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

}  // namespace trr::clock_text

// Defined by embedded_weights.S, which the build makes from embedded_weights.S.in.
extern "C" const trr::clock_text::EmbeddedWeightsBytes trr_clocknet_models[];
// The table's only bound, since the array is declared without a size.
extern "C" const std::uint32_t trr_clocknet_model_count;
extern "C" const std::uint8_t trr_line_detector_model[];
extern "C" const std::uint8_t trr_line_detector_model_end[];

namespace trr::clock_text {

std::vector<std::span<const std::uint8_t>> embeddedWeights() {
    const std::span<const EmbeddedWeightsBytes> table(static_cast<const EmbeddedWeightsBytes*>(trr_clocknet_models),
                                                      trr_clocknet_model_count);
    std::vector<std::span<const std::uint8_t>> weights;
    weights.reserve(table.size());
    for (const EmbeddedWeightsBytes& bytes : table) {
        weights.emplace_back(bytes.begin, bytes.end);
    }
    return weights;
}

// Both symbols must link even without a detector; equal addresses then give the empty span.
std::span<const std::uint8_t> embeddedLineDetectorWeights() {
    return {static_cast<const std::uint8_t*>(trr_line_detector_model),
            static_cast<const std::uint8_t*>(trr_line_detector_model_end)};
}

}  // namespace trr::clock_text
