// Built when OpenCV's DNN module is not found: the ONNX file cannot be run, only our own weights file.

#include "platform/clocknet_scorer.h"

namespace trr::platform {

std::unique_ptr<LineScorer> loadOpenCvLineScorer(const std::string& /*onnxPath*/) { return nullptr; }

}  // namespace trr::platform
