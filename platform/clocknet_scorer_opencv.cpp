/*
 * Runs the ONNX export with OpenCV's DNN module: the loader builds and configures the net once,
 * the scorer then runs it per line, and a failed load gives null while a failed run throws.
 */
#include <array>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>
#include <stdexcept>

#include "platform/clocknet_scorer.h"

namespace trr::platform {
namespace {

class OpenCvLineScorer final : public LineScorer {
public:
    explicit OpenCvLineScorer(cv::dnn::Net net) : net_(std::move(net)) {}

    std::vector<float> score(std::vector<float>& input, int rows, int width, int& steps) override {
        const std::array<int, 4> shape{1, 1, rows, width};
        // This Mat is only a header over the memory of `input`, which must therefore hold rows x
        // width floats.
        net_.setInput(cv::Mat(4, shape.data(), CV_32F, input.data()));
        const cv::Mat scores = net_.forward();
        // The expected layout is 1 x classes x 1 x steps; being continuous lets the scores be
        // copied below as one run.
        if (scores.dims != 4 || scores.size[0] != 1 || scores.size[2] != 1 || !scores.isContinuous()) {
            throw std::runtime_error("unexpected output shape");
        }
        steps = scores.size[3];
        const float* first = scores.ptr<float>();
        return {first, first + static_cast<std::size_t>(scores.size[1]) * steps};
    }

private:
    cv::dnn::Net net_;
};

}  // namespace

std::unique_ptr<LineScorer> loadOpenCvLineScorer(std::span<const std::uint8_t> onnx) {
    try {
        // Set before parsing, so that messages about an unreadable model are silenced too; the
        // level applies to the whole process.
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        // The worker has one thread; 0 makes OpenCV run every layer on the calling thread.
        cv::setNumThreads(0);
        cv::dnn::Net net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(onnx.data()), onnx.size());
        if (net.empty()) {
            return nullptr;
        }
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return std::make_unique<OpenCvLineScorer>(std::move(net));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace trr::platform
