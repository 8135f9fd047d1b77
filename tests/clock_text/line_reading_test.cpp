#include "clock_text/line_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trr::clock_text {
namespace {

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LineReader, CommittedModelLoadsAndAFileThatIsNoNetworkDoesNot) {
    EXPECT_NE(LineReader::load(TRR_CLOCKNET_WEIGHTS), nullptr);
    EXPECT_EQ(LineReader::load("tests/clock_text/pictures/blank.png"), nullptr);
    EXPECT_EQ(LineReader::load("tests/clock_text/pictures/no such file.weights"), nullptr);
}

TEST(LineReader, TruncatedOrPaddedWeightsFileIsRefused) {
    const std::vector<std::uint8_t> weights = fileBytes(TRR_CLOCKNET_WEIGHTS);
    ASSERT_GT(weights.size(), 100U);
    const std::string path = ::testing::TempDir() + "clocknet_damaged.weights";
    for (const std::size_t size : {std::size_t{12}, weights.size() / 2, weights.size() - 1, weights.size() + 4}) {
        std::vector<std::uint8_t> damaged = weights;
        damaged.resize(size, 0);
        std::ofstream(path, std::ios::binary) << std::string(damaged.begin(), damaged.end());
        EXPECT_EQ(LineReader::load(path), nullptr) << size << " bytes";
    }
}

}  // namespace
}  // namespace trr::clock_text
