#pragma once

// Our own inference of a clock-text network over Eigen.

#include <cstdint>
#include <memory>
#include <span>

#include "clock_text/network.h"

namespace trr::clock_text {

/// Which products our own inference runs its convolutions with: the fastest this processor has (our kernel
/// for AVX-512 where there is AVX-512, for AVX2 where there are AVX2 and FMA), our AVX2 kernel, or Eigen's,
/// built for the baseline instruction set. Where the processor lacks a kernel's instructions, Eigen's runs.
enum class OwnKernel { Fastest, Avx2, Portable };

/// The network stored in `weights`, the bytes of a flat weights file (see weights_format.h), which are
/// copied. Null when they are not such a file.
std::unique_ptr<LineNetwork> loadOwnInference(std::span<const std::uint8_t> weights,
                                              OwnKernel kernel = OwnKernel::Fastest);

}  // namespace trr::clock_text
