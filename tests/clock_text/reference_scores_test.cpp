// Our own inference against an independent runtime: tests/fixtures/clock_text/reference_scores.bin holds
// prepared lines and the scores that OpenCV's DNN module gave for them from the ONNX exports that the
// committed weights files were converted from (its README tells how it was made and lays out the file).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "clock_text/line_rules.h"
#include "clock_text/own_inference.h"

namespace trr::clock_text {
namespace {

/// The README's tolerance: the scores reach a magnitude of 28, PyTorch over the same weights differs from
/// OpenCV by 1.7e-5 at most, and another order of summation moves a score by a few float roundings more.
constexpr float kTolerance = 1e-4F;

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// Reads the fixture's little-endian fields in turn; throws at its end.
class FixtureReader {
public:
    explicit FixtureReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::uint32_t word() {
        const std::uint8_t* at = take(4);
        return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8U |
               static_cast<std::uint32_t>(at[2]) << 16U | static_cast<std::uint32_t>(at[3]) << 24U;
    }
    std::string text(std::size_t size) {
        const std::uint8_t* at = take(size);
        return {reinterpret_cast<const char*>(at), size};
    }
    std::vector<float> floats(std::size_t count) {
        std::vector<float> values(count);
        for (float& value : values) {
            const std::uint32_t bits = word();
            std::memcpy(&value, &bits, sizeof value);
        }
        return values;
    }
    [[nodiscard]] bool atEnd() const { return next_ == bytes_.size(); }

private:
    const std::uint8_t* take(std::size_t size) {
        if (bytes_.size() - next_ < size) {
            throw std::runtime_error("the reference scores end early");
        }
        next_ += size;
        return bytes_.data() + next_ - size;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

struct ReferenceLine {
    int width = 0;
    std::vector<float> input;                ///< kLineHeight x width, row by row
    std::vector<std::vector<float>> scores;  ///< each network's, classes x steps
};

struct ReferenceScores {
    std::vector<std::string> networks;
    std::vector<ReferenceLine> lines;
};

ReferenceScores readReferenceScores() {
    FixtureReader file(fileBytes("tests/fixtures/clock_text/reference_scores.bin"));
    if (file.text(8) != std::string("CLKREF1\0", 8)) {
        throw std::runtime_error("not a reference scores file");
    }
    const std::uint32_t networks = file.word();
    const std::uint32_t lines = file.word();
    const std::uint32_t classes = file.word();
    const std::uint32_t height = file.word();
    if (classes != kClassCount || height != kLineHeight) {
        throw std::runtime_error("reference scores of other networks");
    }
    ReferenceScores reference;
    for (std::uint32_t i = 0; i < networks; ++i) {
        reference.networks.push_back(file.text(file.word()));
    }
    for (std::uint32_t i = 0; i < lines; ++i) {
        ReferenceLine line;
        line.width = static_cast<int>(file.word());
        line.input = file.floats(static_cast<std::size_t>(height) * line.width);
        for (std::uint32_t n = 0; n < networks; ++n) {
            line.scores.push_back(file.floats(static_cast<std::size_t>(classes) * (line.width / kWidthStep)));
        }
        reference.lines.push_back(std::move(line));
    }
    if (!file.atEnd()) {
        throw std::runtime_error("bytes after the reference scores");
    }
    return reference;
}

TEST(ClockNetReferenceScores, OurInferenceScoresEachNetworkAsOpenCvDoesFromItsOnnxExport) {
    const ReferenceScores reference = readReferenceScores();
    ASSERT_EQ(reference.networks, (std::vector<std::string>{"clocknet", "clocknet-2", "clocknet-3"}));
    ASSERT_EQ(reference.lines.size(), 4U);
    for (std::size_t n = 0; n < reference.networks.size(); ++n) {
        const std::vector<std::uint8_t> weights = fileBytes("models/" + reference.networks[n] + ".weights");
        for (const OwnKernel kernel : {OwnKernel::Portable, OwnKernel::Fastest}) {
            const auto network = loadOwnInference(weights, kernel);
            ASSERT_NE(network, nullptr) << reference.networks[n];
            float largestDifference = 0;
            for (std::size_t l = 0; l < reference.lines.size(); ++l) {
                const ReferenceLine& line = reference.lines[l];
                SCOPED_TRACE(reference.networks[n] + (kernel == OwnKernel::Portable ? ", portable" : ", fastest") +
                             ", line " + std::to_string(l));
                std::vector<float> input = line.input;
                int steps = 0;
                const std::vector<float> scores = network->score(input, kLineHeight, line.width, steps);
                ASSERT_EQ(steps, line.width / kWidthStep);
                ASSERT_EQ(scores.size(), line.scores[n].size());
                for (std::size_t i = 0; i < scores.size(); ++i) {
                    ASSERT_NEAR(scores[i], line.scores[n][i], kTolerance)
                        << "class " << i / steps << ", step " << i % steps;
                    largestDifference = std::max(largestDifference, std::abs(scores[i] - line.scores[n][i]));
                }
            }
            RecordProperty(reference.networks[n] + (kernel == OwnKernel::Portable ? "_portable" : "_fastest"),
                           std::to_string(largestDifference));
        }
    }
}

}  // namespace
}  // namespace trr::clock_text
