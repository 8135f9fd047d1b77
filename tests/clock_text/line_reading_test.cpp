#include "clock_text/line_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/counting_network.h"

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

/// A white picture with one black block, 120 x 20 pixels, for a line's box: a counting network reads it as
/// scripted, so only the box matters (its input is 40 steps wide).
struct BlockPicture {
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 40;
    static constexpr PixelBox kLine{20, 10, 140, 30};
    std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(kWidth) * kHeight, 255);
        for (int y = kLine.top; y < kLine.bottom; ++y) {
            for (int x = kLine.left; x < kLine.right; ++x) {
                grey[static_cast<std::size_t>(y) * kWidth + x] = 0;
            }
        }
        return grey;
    }();
    [[nodiscard]] GreyView view() const { return {pixels.data(), kWidth, kHeight}; }
};

/// The one item's text of `reading`, or how many items it has.
std::string textOf(const LineReading& reading) {
    return reading.size() == 1 ? reading.front().text : "(" + std::to_string(reading.size()) + " items)";
}

// A script that ends in blanks leaves the last third or more of the ink unread (the rule's boundary is in
// line_rules_test); it is read again with a wider margin only when it reads a colon, and the second reading
// stands only when it leaves nothing unread.
TEST(LineReader, ReadsALineOnceOrOnceMoreWithAWideMarginWhereAColonsLineLeftInkUnread) {
    struct Case {
        const char* what;
        std::vector<std::string> scripts;  ///< the first run's, then the second's
        std::size_t runs;
        std::string reads;
    };
    const std::vector<Case> cases = {
        {"all of the ink read", {"1_2_:_3_4"}, 1, "12:34"},
        {"no colon: the end stays unread", {"1_2_3_4_________"}, 1, "1234\ufffd"},
        {"the second run reads the end", {"1_2_:_3_4_______", "1_2_:_3_4"}, 2, "12:34"},
        {"the second run leaves it unread too", {"1_2_:_3_4_______"}, 2, "12:34\ufffd"},
        {"the start unread, then read", {"_______-_3_:_0_5", "-_3_:_0_5"}, 2, "-3:05"},
    };
    const BlockPicture picture;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const auto calls = std::make_shared<testing::NetworkCalls>();
        LineReader reader(std::make_unique<testing::CountingNetwork>(row.scripts, 0.99F, calls));
        EXPECT_EQ(textOf(reader.readLine(picture.view(), BlockPicture::kLine)), row.reads);
        ASSERT_EQ(calls->count(), row.runs);
        EXPECT_EQ(calls->widths[0], 160);
        if (row.runs == 2) {
            EXPECT_GT(calls->widths[1], calls->widths[0]) << "the second run has the wider margin";
        }
    }
}

// A line read again with wider margins where the picture's edges cut them back to the first margins would
// give the network the same input, and the same path: it is not read again.
TEST(LineReader, IsNotReadAgainWhereThePicturesEdgesCutTheWiderMarginsBack) {
    struct Case {
        const char* what;
        PixelBox line;
        std::size_t runs;
    };
    // 20 px high: the first margins reach 5 px beside the ink, the wider ones 10 px.
    const std::vector<Case> cases = {
        {"room beside it", BlockPicture::kLine, 2},
        {"its ends at the picture's edges", {0, 10, BlockPicture::kWidth, 30}, 1},
        {"within 5 px of both edges", {3, 10, BlockPicture::kWidth - 4, 30}, 1},
        {"room after it only", {0, 10, 140, 30}, 2},
    };
    const BlockPicture picture;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const auto calls = std::make_shared<testing::NetworkCalls>();
        LineReader reader(std::make_unique<testing::CountingNetwork>(
            std::vector<std::string>{"1_2_:_3_4_______"}, 0.99F, calls));
        EXPECT_EQ(textOf(reader.readLine(picture.view(), row.line)), "12:34\ufffd");
        EXPECT_EQ(calls->count(), row.runs);
    }
}

// A network that scores the same input alike runs once on an input its reader meets again, until the reader
// forgets its scores; another runs on every input.
TEST(LineReader, RunsANetworkThatScoresAlikeOnceOnAnInputMetAgainUntilItForgets) {
    const BlockPicture picture;
    const PixelBox wider{10, 10, 150, 30};
    for (const bool alike : {true, false}) {
        SCOPED_TRACE(alike);
        const auto calls = std::make_shared<testing::NetworkCalls>();
        LineReader reader(std::make_unique<testing::CountingNetwork>(std::vector<std::string>{"1_2_:_3_4"}, 0.99F,
                                                                     calls, alike));
        for (const PixelBox& box : {BlockPicture::kLine, wider, BlockPicture::kLine}) {
            EXPECT_EQ(textOf(reader.readLine(picture.view(), box)), "12:34");
        }
        EXPECT_EQ(calls->count(), alike ? 2U : 3U);
        reader.forgetScores();
        EXPECT_EQ(textOf(reader.readLine(picture.view(), BlockPicture::kLine)), "12:34");
        EXPECT_EQ(calls->count(), alike ? 3U : 4U);
    }
}

/// A counting network that takes its input, as our own inference does (into its first layer).
class TakingNetwork final : public LineNetwork {
public:
    TakingNetwork(std::vector<std::string> scripts, std::shared_ptr<testing::NetworkCalls> calls)
        : counting_(std::move(scripts), 0.99F, std::move(calls)) {}

    std::vector<float> score(std::vector<float>& input, int rows, int width, int& steps) override {
        std::vector<float> taken = std::move(input);
        return counting_.score(taken, rows, width, steps);
    }

private:
    testing::CountingNetwork counting_;
};

// The readers of a panel read one LineToRead in turn: each must be given the input, at each margins, and
// read the line, as it would alone, though the first worked the inputs out and each network takes its input.
TEST(LineReader, ReadersOfOneLineToReadEachReadItAsAlone) {
    const std::vector<std::vector<std::string>> panel = {
        {"1_2_:_3_4_______", "1_2_:_3_4"}, {"1_2_:_3_4"}, {"_______-_3_:_0_5", "-_3_:_0_5"}};
    const BlockPicture picture;
    LineToRead line(picture.view(), BlockPicture::kLine);
    for (const std::vector<std::string>& scripts : panel) {
        SCOPED_TRACE(scripts.front());
        const auto shared = std::make_shared<testing::NetworkCalls>();
        const auto alone = std::make_shared<testing::NetworkCalls>();
        LineReader sharing(std::make_unique<TakingNetwork>(scripts, shared));
        LineReader reading(std::make_unique<TakingNetwork>(scripts, alone));
        EXPECT_EQ(textOf(sharing.readLine(line)), textOf(reading.readLine(picture.view(), BlockPicture::kLine)));
        EXPECT_EQ(shared->inputs, alone->inputs);
        EXPECT_EQ(shared->widths, alone->widths);
    }
}

}  // namespace
}  // namespace trr::clock_text
