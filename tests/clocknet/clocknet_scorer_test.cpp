#include "platform/clocknet_scorer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace trr {
namespace {

std::vector<std::uint8_t> committedWeights() {
    std::ifstream file(TRR_CLOCKNET_WEIGHTS, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Our kernels and Eigen's product must give the same scores. The kernels cover rows in blocks of four and
// columns in blocks of sixteen (AVX2) or thirty-two (AVX-512), so widths on either side of a block edge are
// tried, as is a line narrower than one block.
TEST(ClockNetOwnInference, EachKernelScoresAsThePortableOneDoes) {
    struct Kernel {
        platform::OwnKernel kernel;
        const char* name;
        bool supported;
    };
    const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const std::array<Kernel, 2> kernels{{
        {platform::OwnKernel::Avx2, "AVX2", hasAvx2},
        {platform::OwnKernel::Fastest, "fastest", hasAvx2 || __builtin_cpu_supports("avx512f")},
    }};
    const std::vector<std::uint8_t> weights = committedWeights();
    const auto portable = platform::loadOwnLineScorer(weights, platform::OwnKernel::Portable);
    ASSERT_NE(portable, nullptr);
    std::mt19937 random(20261218);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same lines on every run
    std::uniform_real_distribution<float> grey(-0.5F, 0.5F);
    constexpr int kRows = 32;
    for (const Kernel& kernel : kernels) {
        if (!kernel.supported) {
            continue;  // this processor runs the portable product there
        }
        const auto scorer = platform::loadOwnLineScorer(weights, kernel.kernel);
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

}  // namespace
}  // namespace trr
