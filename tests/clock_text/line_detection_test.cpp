#include "clock_text/line_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "clock_reading/clock_time_filter.h"
#include "clock_text/line_finding.h"
#include "clock_text/looks.h"
#include "clock_text/recognizer.h"
#include "platform/decoded_image.h"
#include "tests/support/clock_text_pictures.h"
#include "tests/support/counting_network.h"
#include "tests/support/weights_file.h"

namespace trr::clock_text {
namespace {

using testing::picture;
using testing::textsOf;
using testing::WeightsFile;

/// Maps drawn as text, a character a cell: '#' a core cell (0.9), '+' a cell just short of one (0.4),
/// anything else none; every cell's height is `log2Height`.
LineMaps mapsOf(const std::vector<std::string>& rows, float log2Height, int stride = 4) {
    LineMaps maps;
    maps.rows = static_cast<int>(rows.size());
    maps.columns = static_cast<int>(rows.front().size());
    maps.stride = stride;
    for (const std::string& row : rows) {
        for (const char cell : row) {
            maps.core.push_back(cell == '#' ? 0.9F : cell == '+' ? 0.4F : 0.0F);
        }
    }
    maps.line = maps.core;
    maps.log2Height.assign(maps.core.size(), log2Height);
    return maps;
}

TEST(LineDetection, BoxesComeFromPiecesOfCoreCells) {
    struct Case {
        const char* what;
        std::vector<std::string> cells;
        float log2Height;
        int width;
        int height;
        std::vector<PixelBox> boxes;
    };
    const std::vector<Case> cases = {
        {"one line: its columns, its height about its cells' middle; a cell short of core is none",
         {"......", ".####+", "......", "......"},
         3,
         24,
         16,
         {{4, 2, 20, 10}}},
        {"two lines apart, each within the picture",
         {"####..", "......", ".#####"},
         3,
         24,
         12,
         {{0, 0, 16, 6}, {4, 6, 24, 12}}},
        {"a core two cells high is one line", {"......", "#####.", "#####.", "......"}, 3, 24, 16, {{0, 4, 20, 12}}},
        {"two lines joined by a cell are parted there",
         {"#####.", "..#...", "#####.", "......"},
         3,
         24,
         16,
         {{0, 0, 20, 6}, {0, 6, 20, 14}}},
        {"a lone cell is no line", {"......", "..#...", "......"}, 3, 24, 12, {}},
        {"a piece narrower than it is high is no line", {"..#...", "..#...", "..#...", "......"}, 3, 24, 16, {}},
        {"one row, left to right, though the right one stands higher",
         {"........", "....####", "####....", "........", "........"},
         4,
         32,
         20,
         {{0, 2, 16, 18}, {16, 0, 32, 14}}},
        {"an unlikely height is kept within the picture", {"......", "######", "......"}, 40, 24, 12, {{0, 0, 24, 12}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(lineBoxesFromMaps(mapsOf(row.cells, row.log2Height), row.width, row.height), row.boxes);
    }
}

/// A detector of three layers: each pixel plus its right neighbour, at least 0 (a 3x3 convolution with zero
/// padding); the largest of each 2x2; then the maps' scores x, -x and 2x + 0.5.
WeightsFile neighbourSumDetector(std::uint32_t headOutputs = 3, std::uint32_t headRelu = 0) {
    WeightsFile file;
    file.word(3);
    file.words({1, 1, 1, 3, 3, 1, 1, 1}).floats({0, 0, 0, 0, 1, 1, 0, 0, 0}).floats({0});
    file.words({2, 2, 2});
    file.words({1, headOutputs, 1, 1, 1, 0, 0, headRelu});
    for (std::uint32_t i = 0; i < headOutputs; ++i) {
        file.floats({i == 0 ? 1.0F : i == 1 ? -1.0F : 2.0F});
    }
    for (std::uint32_t i = 0; i < headOutputs; ++i) {
        file.floats({i == 2 ? 0.5F : 0.0F});
    }
    return file;
}

float sigmoid(float x) { return 1.0F / (1.0F + std::exp(-x)); }

// Grey 0 to 200, stretched to -0.5..0.5: the rows -0.5 -0.25 0 0.25 and 0.5 0.25 0 -0.25 sum with their right
// neighbours to 0 0 0.25 0.25 and 0.75 0.25 0 0 (at least 0), whose 2x2 largest are 0.75 and 0.25.
TEST(LineDetection, OurInferenceRunsTheFilesLayersOverThePictureStretched) {
    const auto detector = loadLineDetector(neighbourSumDetector().bytes());
    ASSERT_NE(detector, nullptr);
    const std::vector<std::uint8_t> pixels{0, 50, 100, 150, 200, 150, 100, 50};
    const LineMaps maps = detector->mapsOf(GreyView{pixels.data(), 4, 2});
    EXPECT_EQ(maps.stride, 2);
    ASSERT_EQ(maps.columns, 2);
    ASSERT_EQ(maps.rows, 1);
    const std::vector<float> line{sigmoid(0.75F), sigmoid(0.25F)};
    const std::vector<float> core{sigmoid(-0.75F), sigmoid(-0.25F)};
    const std::vector<float> height{2.0F, 1.0F};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(maps.line[i], line[i], 1e-6);
        EXPECT_NEAR(maps.core[i], core[i], 1e-6);
        EXPECT_NEAR(maps.log2Height[i], height[i], 1e-6);
    }
    EXPECT_EQ(detector->mapsOf(GreyView{pixels.data(), 1, 1}).line.size(), 0U) << "smaller than the stride";
}

// A wide picture is convolved in bands of rows; the band edges must not show in the maps.
TEST(LineDetection, APictureConvolvedInBandsGivesTheMapsOfTheWhole) {
    const auto detector = loadLineDetector(neighbourSumDetector().bytes());
    ASSERT_NE(detector, nullptr);
    const int width = 1500;
    const int height = 400;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    std::mt19937 random(7);
    for (std::uint8_t& pixel : pixels) {
        pixel = static_cast<std::uint8_t>(random() % 256);
    }
    pixels[0] = 0;
    pixels[1] = 255;
    const LineMaps maps = detector->mapsOf(GreyView{pixels.data(), width, height});
    ASSERT_EQ(maps.columns, width / 2);
    ASSERT_EQ(maps.rows, height / 2);
    const auto stretched = [&](int x, int y) {
        return x >= width ? 0.0F : pixels[static_cast<std::size_t>(y) * width + x] / 255.0F - 0.5F;
    };
    for (int row = 0; row < maps.rows; ++row) {
        for (int column = 0; column < maps.columns; ++column) {
            float best = 0;
            for (int y = 2 * row; y < 2 * row + 2; ++y) {
                for (int x = 2 * column; x < 2 * column + 2; ++x) {
                    best = std::max(best, stretched(x, y) + stretched(x + 1, y));
                }
            }
            ASSERT_NEAR(maps.log2Height[maps.index(column, row)], 2 * best + 0.5F, 1e-5)
                << "cell " << column << ", " << row;
        }
    }
}

TEST(LineDetection, AFileThatGivesNoThreeMapsIsRefused) {
    EXPECT_EQ(loadLineDetector(neighbourSumDetector(2).bytes()), nullptr) << "two maps";
    EXPECT_EQ(loadLineDetector(neighbourSumDetector(3, 1).bytes()), nullptr) << "scores at least 0";
    WeightsFile oblongPooling;
    oblongPooling.word(2).words({2, 2, 1}).words({1, 3, 1, 1, 1, 0, 0, 0}).floats({1, 1, 1}).floats({0, 0, 0});
    EXPECT_EQ(loadLineDetector(oblongPooling.bytes()), nullptr) << "cells not square";
    EXPECT_EQ(loadLineDetector(std::vector<std::uint8_t>{'C', 'L', 'K'}), nullptr) << "no weights file";
}

/// A detector that finds the scripted maps in every picture, and counts the pictures.
class ScriptedDetector final : public LineMapNetwork {
public:
    ScriptedDetector(LineMaps maps, std::shared_ptr<int> calls) : maps_(std::move(maps)), calls_(std::move(calls)) {}
    LineMaps mapsOf(const GreyView& /*grey*/) override {
        ++*calls_;
        return maps_;
    }

private:
    LineMaps maps_;
    std::shared_ptr<int> calls_;
};

/// A recognizer whose panel is one CountingNetwork reading `scripts` at `probability`, counted in `calls`.
Recognizer oneNetworkRecognizer(std::vector<std::string> scripts, float probability,
                                std::shared_ptr<testing::NetworkCalls> calls) {
    return Recognizer(
        [scripts = std::move(scripts), probability, calls = std::move(calls)] {
            std::vector<std::unique_ptr<LineReader>> panel;
            panel.push_back(
                std::make_unique<LineReader>(std::make_unique<testing::CountingNetwork>(scripts, probability, calls)));
            return panel;
        },
        {textHasClockTimeForm, textHoldsColonBetweenDigits});
}

// "blank" shows nothing, so no hand-set look finds a line in it; the detector's line, in the middle
// of the picture, is read, and stands for the picture when it is surely a time.
TEST(LineDetection, TheRecognizerReadsTheDetectorsLinesWhenNoOtherLookReadsATime) {
    struct Case {
        const char* what;
        std::string picture;
        std::vector<std::string> scripts;
        float probability;
        bool withDetector;
        std::vector<std::string> texts;
        int detections;
    };
    const std::vector<Case> cases = {
        {"a sure time on the detector's line", "blank", {"1_:_0_0"}, 0.999F, true, {"1:00"}, 1},
        {"an unsure one does not count", "blank", {"1_:_0_0"}, 0.8F, true, {}, 1},
        {"no detector, no line read", "blank", {"1_:_0_0"}, 0.999F, false, {}, 0},
        {"a time on the first look: no detection", "clock_dark_on_light", {"1_2_:_3_4"}, 0.999F, true, {"12:34"}, 0},
    };
    const LineMaps maps = mapsOf({"..........", "..........", "...####...", "..........", "..........", "..........",
                                  "..........", "..........", "..........", "..........", "..........", ".........."},
                                 4.0F);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const auto calls = std::make_shared<testing::NetworkCalls>();
        Recognizer recognizer = oneNetworkRecognizer(row.scripts, row.probability, calls);
        const auto detections = std::make_shared<int>(0);
        if (row.withDetector) {
            recognizer.useLineDetector([&] { return std::make_unique<ScriptedDetector>(maps, detections); });
        }
        const platform::DecodedImage image = picture(row.picture);
        EXPECT_EQ(textsOf(recognizer.read(GreyView{image.greyPixels().data(), image.width(), image.height()})),
                  row.texts);
        EXPECT_EQ(*detections, row.detections);
    }
}

/// Maps of `stride` 1 in which the detector finds one line: `box`'s columns and height, `down` pixels lower.
LineMaps mapsOfOneLine(const PixelBox& box, int down, int width, int height) {
    LineMaps maps;
    maps.columns = width;
    maps.rows = height;
    maps.stride = 1;
    maps.core.assign(static_cast<std::size_t>(width) * height, 0.0F);
    // A core of one row has its middle half a pixel below the row's top, one of two rows on their edge.
    const int rows = box.height() % 2 == 0 ? 2 : 1;
    const int first = box.top + down + box.height() / 2 - (rows == 2 ? 1 : 0);
    for (int row = first; row < first + rows; ++row) {
        for (int column = box.left; column < box.right; ++column) {
            maps.core[maps.index(column, row)] = 0.9F;
        }
    }
    maps.line = maps.core;
    maps.log2Height.assign(maps.core.size(), std::log2(static_cast<float>(box.height())));
    return maps;
}

// The first look reads the clock's line as "123"; the detector finds it again a pixel lower, which is that
// line and not read again, or half its height lower, which is another line and read.
TEST(LineDetection, ADetectedLineAlmostThatOfAnEarlierLookIsNotReadAgain) {
    const platform::DecodedImage image = picture("clock_dark_on_light");
    const GreyView view{image.greyPixels().data(), image.width(), image.height()};
    const std::vector<PixelBox> found = findTextLines(view);
    ASSERT_EQ(found.size(), 1U);
    const PixelBox& line = found.front();
    ASSERT_GE(line.height(), 14) << "a pixel lower must overlap by at least kSameLineOverlap";
    ASSERT_LT(
        overlapOf(line, PixelBox{line.left, line.top + line.height() / 2, line.right, line.bottom + line.height() / 2}),
        kSameLineOverlap);
    struct Case {
        const char* what;
        int down;
        std::vector<std::string> texts;
        std::size_t readings;
    };
    const std::vector<Case> cases = {
        {"a pixel lower: the same line", 1, {"123"}, 1},
        {"half its height lower: another line", line.height() / 2, {"1:00"}, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const auto calls = std::make_shared<testing::NetworkCalls>();
        Recognizer recognizer = oneNetworkRecognizer(std::vector<std::string>{"1_2_3", "1_:_0_0"}, 0.999F, calls);
        const auto detections = std::make_shared<int>(0);
        recognizer.useLineDetector([&] {
            return std::make_unique<ScriptedDetector>(mapsOfOneLine(line, row.down, view.width, view.height),
                                                      detections);
        });
        EXPECT_EQ(textsOf(recognizer.read(view)), row.texts);
        EXPECT_EQ(calls->count(), row.readings);
        EXPECT_EQ(*detections, 1);
    }
}

// The detector is for a region around a clock: a larger picture, or one in which it finds a page of lines, is
// not read on its look (each of those lines would be read by the panel).
TEST(LineDetection, TheRecognizerReadsNoDetectedLinesOfAScreenOrAPage) {
    struct Case {
        const char* what;
        int width;
        int height;
        std::vector<std::string> cells;
        std::vector<std::string> texts;
        int detections;
    };
    const std::vector<std::string> page(kMaxDetectedLines + 1, "####");
    std::vector<std::string> spaced;
    for (const std::string& row : page) {
        spaced.push_back(row);
        spaced.emplace_back("....");
    }
    const std::vector<std::string> lines(spaced.begin(), spaced.begin() + 2 * kMaxDetectedLines);
    const std::vector<Case> cases = {
        {"as many lines as it may read", 16, 8 * static_cast<int>(kMaxDetectedLines), lines,
         std::vector<std::string>(kMaxDetectedLines, "1:00"), 1},
        {"one more: a page", 16, 8 * static_cast<int>(kMaxDetectedLines + 1), spaced, {}, 1},
        {"a picture larger than a region", 1024, static_cast<int>(kMaxDetectorPixels / 1024) + 1, lines, {}, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const auto calls = std::make_shared<testing::NetworkCalls>();
        Recognizer recognizer = oneNetworkRecognizer(std::vector<std::string>{"1_:_0_0"}, 0.999F, calls);
        const auto detections = std::make_shared<int>(0);
        recognizer.useLineDetector(
            [&] { return std::make_unique<ScriptedDetector>(mapsOf(row.cells, 3.0F), detections); });
        const std::vector<std::uint8_t> blank(static_cast<std::size_t>(row.width) * row.height, kWhite);
        EXPECT_EQ(textsOf(recognizer.read(GreyView{blank.data(), row.width, row.height})), row.texts);
        EXPECT_EQ(*detections, row.detections);
    }
}

}  // namespace
}  // namespace trr::clock_text
