#include "clock_text/own_inference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "tests/support/weights_file.h"

namespace trr {
namespace {

using testing::WeightsFile;

std::vector<std::uint8_t> committedWeights() {
    std::ifstream file(TRR_CLOCKNET_WEIGHTS, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Our kernels and Eigen's product must give the same scores. The kernels cover rows in blocks of four (AVX2)
// or eight, then four (AVX-512; the committed network's layers of 20 and 22 channels end in a block of four),
// and columns in blocks of sixteen (AVX2) or thirty-two (AVX-512), so widths on either side of a block edge
// are tried, as is a line narrower than one block.
TEST(ClockNetOwnInference, EachKernelScoresAsThePortableOneDoes) {
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
        GTEST_SKIP() << "this processor has no AVX2 and FMA, so every kernel runs the portable product";
    }
    struct Kernel {
        clock_text::OwnKernel kernel;
        const char* name;
    };
    // The fastest is the AVX-512 kernel where the processor has AVX-512, the AVX2 one otherwise.
    const std::array<Kernel, 2> kernels{
        {{clock_text::OwnKernel::Avx2, "AVX2"}, {clock_text::OwnKernel::Fastest, "fastest"}}};
    const std::vector<std::uint8_t> weights = committedWeights();
    const auto portable = clock_text::loadOwnInference(weights, clock_text::OwnKernel::Portable);
    ASSERT_NE(portable, nullptr);
    std::mt19937 random(20261218);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same lines on every run
    std::uniform_real_distribution<float> grey(-0.5F, 0.5F);
    constexpr int kRows = 32;
    for (const Kernel& kernel : kernels) {
        const auto scorer = clock_text::loadOwnInference(weights, kernel.kernel);
        ASSERT_NE(scorer, nullptr) << kernel.name;
        for (const int width : {4, 60, 64, 68, 124, 128, 132, 400}) {
            std::vector<float> input(static_cast<std::size_t>(kRows) * width);
            for (float& value : input) {
                value = grey(random);
            }
            std::vector<float> copy = input;
            int kernelSteps = 0;
            int portableSteps = 0;
            const std::vector<float> a = scorer->score(input, kRows, width, kernelSteps);
            const std::vector<float> b = portable->score(copy, kRows, width, portableSteps);
            ASSERT_EQ(kernelSteps, portableSteps) << kernel.name << ", width " << width;
            ASSERT_EQ(a.size(), b.size()) << kernel.name << ", width " << width;
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_NEAR(a[i], b[i], 1e-3 * (1 + std::abs(b[i])))
                    << kernel.name << ", width " << width << ", score " << i;
            }
        }
    }
}

// A network keeps its buffers from line to line: a line scored after wider and narrower ones must score as
// it does on a network that scored nothing before.
TEST(ClockNetOwnInference, ALineScoresTheSameWhateverWasScoredBefore) {
    const std::vector<std::uint8_t> weights = committedWeights();
    std::mt19937 random(20261219);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same lines on every run
    std::uniform_real_distribution<float> grey(-0.5F, 0.5F);
    constexpr int kRows = 32;
    const auto line = [&](int width) {
        std::vector<float> input(static_cast<std::size_t>(kRows) * width);
        for (float& value : input) {
            value = grey(random);
        }
        return input;
    };
    const std::vector<float> probe = line(72);
    for (const auto kernel : {clock_text::OwnKernel::Portable, clock_text::OwnKernel::Fastest}) {
        const auto fresh = clock_text::loadOwnInference(weights, kernel);
        const auto used = clock_text::loadOwnInference(weights, kernel);
        ASSERT_NE(fresh, nullptr);
        ASSERT_NE(used, nullptr);
        int steps = 0;
        for (const int width : {400, 8, 132}) {
            std::vector<float> before = line(width);
            (void)used->score(before, kRows, width, steps);
        }
        std::vector<float> a = probe;
        std::vector<float> b = probe;
        int freshSteps = 0;
        const std::vector<float> expected = fresh->score(a, kRows, 72, freshSteps);
        const std::vector<float> scores = used->score(b, kRows, 72, steps);
        EXPECT_EQ(steps, freshSteps);
        EXPECT_EQ(scores, expected);
    }
}

float sigmoid(float x) { return 1.0F / (1.0F + std::exp(-x)); }

// Two channels, x and -x, then a line context of one hidden value: the channels' means over the line (2 and
// -2 for the line 1, 3) give hidden = relu(1 * 2 + 0 * -2) = 2, and the channels are weighed by
// sigmoid(1 * 2 + 0) and sigmoid(-1 * 2 + 0.5).
TEST(ClockNetOwnInference, ALineContextWeighsEachChannelByTheMeansOfTheWholeLine) {
    WeightsFile file;
    file.word(2);
    file.word(1).word(2).word(1).word(1).word(1).word(0).word(0).word(0).floats({1, -1}).floats({0, 0});
    file.word(3).word(1).floats({1, 0}).floats({0}).floats({1, -1}).floats({0, 0.5F});
    for (const auto kernel : {clock_text::OwnKernel::Portable, clock_text::OwnKernel::Fastest}) {
        const auto scorer = clock_text::loadOwnInference(file.bytes(), kernel);
        ASSERT_NE(scorer, nullptr);
        std::vector<float> line{1, 3};
        int steps = 0;
        const std::vector<float> scores = scorer->score(line, 1, 2, steps);
        ASSERT_EQ(steps, 2);
        const std::vector<float> expected{sigmoid(2), 3 * sigmoid(2), -sigmoid(-1.5F), -3 * sigmoid(-1.5F)};
        ASSERT_EQ(scores.size(), expected.size());
        for (std::size_t i = 0; i < scores.size(); ++i) {
            EXPECT_NEAR(scores[i], expected[i], 1e-6) << "score " << i;
        }
    }
}

TEST(ClockNetOwnInference, ALineContextWithoutHiddenValuesOrWeightsIsRefused) {
    WeightsFile conv;
    conv.word(2).word(1).word(2).word(1).word(1).word(1).word(0).word(0).word(0).floats({1, -1}).floats({0, 0});
    WeightsFile noHidden = conv;
    noHidden.word(3).word(0);
    EXPECT_EQ(clock_text::loadOwnInference(noHidden.bytes()), nullptr);
    WeightsFile shortWeights = conv;
    shortWeights.word(3).word(1).floats({1, 0}).floats({0}).floats({1});
    EXPECT_EQ(clock_text::loadOwnInference(shortWeights.bytes()), nullptr);
}

}  // namespace
}  // namespace trr
