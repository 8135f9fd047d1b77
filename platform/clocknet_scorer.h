#pragma once

// The engines that run the clock-text network over one prepared line; ClockNetwork chooses one by the
// format of the model it is given. Internal to the clock-text recognizer.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace trr::platform {

/// Runs the network over one line picture.
class LineScorer {
public:
    virtual ~LineScorer() = default;

    /// `input`: `rows` x `width` grey values, row by row, `width` a multiple of 4. Returns the class scores
    /// (before softmax) as classes x steps, class by class, and sets `steps`. Throws when the network fails.
    virtual std::vector<float> score(std::vector<float>& input, int rows, int width, int& steps) = 0;

protected:
    LineScorer() = default;
    LineScorer(const LineScorer&) = default;
    LineScorer& operator=(const LineScorer&) = default;
    LineScorer(LineScorer&&) = default;
    LineScorer& operator=(LineScorer&&) = default;
};

/// Which products our own inference runs its convolutions with: the fastest this processor has (our kernel
/// for AVX-512 where there is AVX-512, for AVX2 where there are AVX2 and FMA), our AVX2 kernel, or Eigen's,
/// built for the baseline instruction set. Where the processor lacks a kernel's instructions, Eigen's runs.
enum class OwnKernel { Fastest, Avx2, Portable };

/// Our own inference over Eigen, from the bytes of the flat weights file that
/// scripts/clocknet/onnx_to_weights.py writes. Null when they are not such a file.
std::unique_ptr<LineScorer> loadOwnLineScorer(std::span<const std::uint8_t> weights,
                                              OwnKernel kernel = OwnKernel::Fastest);

/// OpenCV's DNN module over the bytes of the ONNX export. Null when OpenCV cannot load it, or when the
/// recognizer was built without OpenCV.
std::unique_ptr<LineScorer> loadOpenCvLineScorer(std::span<const std::uint8_t> onnx);

}  // namespace trr::platform
