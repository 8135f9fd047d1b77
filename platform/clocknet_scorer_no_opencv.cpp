// Built without OpenCV's DNN module: the ONNX export cannot be run, only our own weights file.

#include "platform/clocknet_scorer.h"

namespace trr::platform {

std::unique_ptr<LineScorer> loadOpenCvLineScorer(std::span<const std::uint8_t> /*onnx*/) { return nullptr; }

}  // namespace trr::platform
