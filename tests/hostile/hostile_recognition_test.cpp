// Pictures that load the recognizer through the built worker: every line of many clocks is read, in
// reading order; a clock under a page of text is found; textures without text read as nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/hostile/text_pages.h"
#include "tests/support/worker_process.h"

namespace trr::testing {
namespace {

/// The texts of the candidates of one response line (clock texts hold no quote or backslash).
std::vector<std::string> candidateTexts(const std::string& response) {
    std::vector<std::string> texts;
    const std::string key = "\"text\":\"";
    for (auto start = response.find(key); start != std::string::npos; start = response.find(key, start)) {
        start += key.size();
        const auto end = response.find('"', start);
        texts.push_back(response.substr(start, end - start));
        start = end;
    }
    return texts;
}

/// The responses of one worker to `pictures`, sent in order; empty when it did not answer each once.
std::vector<std::string> responsesTo(const std::vector<std::string>& pictures) {
    std::string input;
    for (const std::string& picture : pictures) {
        input += requestLineFor(picture) + "\n";
    }
    const WorkerRun run = runWorkerProcess(input);
    std::vector<std::string> lines = responseLines(run.standardOutput);
    return run.exitStatus == 0 && run.standardError.empty() && lines.size() == pictures.size()
               ? lines
               : std::vector<std::string>{};
}

struct ClockPicture {
    const char* path;
    const char* text;
};

constexpr ClockPicture kClocks[] = {
    {"examples/pictures/clock.png", "12:34"},
    {"tests/fixtures/clock/time_1_02_5.png", "1:02.5"},
    {"tests/fixtures/clock/time_minus_3_05.png", "-3:05"},
};

TEST(HostileRecognition, EveryLineOfManyClocksIsReadInReadingOrder) {
    std::vector<std::string> paths;
    std::vector<std::string> expected;
    for (int line = 0; line < 100; ++line) {
        const ClockPicture& clock = kClocks[line % 3];
        paths.emplace_back(clock.path);
        expected.emplace_back(clock.text);
    }
    const std::vector<std::string> responses = responsesTo({stackedPictures(paths)});
    ASSERT_EQ(responses.size(), 1U);
    EXPECT_EQ(candidateTexts(responses[0]), expected);
}

TEST(HostileRecognition, ClocksSideBySideOnManyLinesAreAllRead) {
    // 30 lines of 4 clocks each, each clock far enough from the next to be a line of its own.
    const std::vector<std::string> paths(30, "examples/pictures/clock.png");
    const std::vector<std::string> responses = responsesTo({stackedPictures(paths, 4)});
    ASSERT_EQ(responses.size(), 1U);
    EXPECT_EQ(candidateTexts(responses[0]), std::vector<std::string>(120, "12:34"));
}

TEST(HostileRecognition, AClockUnderManyLinesOfDenseTextIsFound) {
    const std::vector<std::string> responses =
        responsesTo({pictureUnderDenseText(12, kClocks[0].path), pictureUnderDenseText(60, kClocks[0].path),
                     pictureUnderDenseText(60, kClocks[2].path)});
    ASSERT_EQ(responses.size(), 3U);
    EXPECT_EQ(candidateTexts(responses[0]), std::vector<std::string>{"12:34"});
    EXPECT_EQ(candidateTexts(responses[1]), std::vector<std::string>{"12:34"});
    EXPECT_EQ(candidateTexts(responses[2]), std::vector<std::string>{"-3:05"});
}

TEST(HostileRecognition, DenseTextWithoutAClockReadsNoClock) {
    const std::vector<std::string> responses =
        responsesTo({denseTextPage(1920, 1080, 2, 1), denseTextPage(1280, 720, 2, 2), denseTextPage(800, 600, 3, 3)});
    ASSERT_EQ(responses.size(), 3U);
    for (const std::string& response : responses) {
        EXPECT_EQ(response, R"({"candidates":[]})");
    }
}

TEST(HostileRecognition, TexturesWithoutTextReadAsNothing) {
    struct Case {
        Texture texture;
        int width;
        int height;
        int period;
        const char* name;
    };
    const std::vector<Case> cases = {
        {Texture::OneBitNoise, 320, 240, 1, "one-bit noise 320x240"},
        {Texture::OneBitNoise, 2000, 2000, 1, "one-bit noise 2000x2000"},
        {Texture::GreyNoise, 640, 480, 1, "grey noise 640x480"},
        {Texture::Grain, 400, 100, 1, "grain 400x100"},
        {Texture::Grain, 1920, 1080, 1, "grain 1920x1080"},
        {Texture::RowStripes, 640, 480, 1, "row stripes of 1 px"},
        {Texture::RowStripes, 640, 480, 3, "row stripes of 3 px"},
        {Texture::ColumnStripes, 640, 480, 1, "column stripes of 1 px"},
        {Texture::ColumnStripes, 1920, 48, 4, "a strip of column stripes of 4 px"},
        {Texture::Checkerboard, 640, 480, 1, "checkerboard of 1 px"},
        {Texture::Checkerboard, 640, 480, 2, "checkerboard of 2 px"},
        {Texture::Checkerboard, 1920, 1080, 5, "checkerboard of 5 px"},
    };
    std::vector<std::string> pictures;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        pictures.push_back(
            texturePicture(cases[i].texture, cases[i].width, cases[i].height, cases[i].period, 20261222 + i));
    }
    const std::vector<std::string> responses = responsesTo(pictures);
    ASSERT_EQ(responses.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(responses[i], R"({"candidates":[]})") << cases[i].name;
    }
}

// Uniform grey noise split in two is half ink, and a chance cluster of it, standing apart once the rest of the
// noise is taken away, read as a clock time on one 1920x1080 picture in eight to sixteen before its surroundings
// were looked at; so did grey noise at smaller sizes, less often.
TEST(HostileRecognition, NoiseReadsAsNothingAtAnySizeOrSeed) {
    struct Size {
        int width;
        int height;
    };
    constexpr Size kSizes[] = {{100, 40}, {320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
    constexpr std::uint32_t kSeeds = 8;
    std::vector<std::string> pictures;
    std::vector<std::string> names;
    for (const Size& size : kSizes) {
        for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
            pictures.push_back(texturePicture(Texture::GreyNoise, size.width, size.height, 1, seed));
            names.push_back("grey noise " + std::to_string(size.width) + "x" + std::to_string(size.height) + " seed " +
                            std::to_string(seed));
        }
    }
    for (std::uint32_t seed = 0; seed < 4; ++seed) {
        pictures.push_back(texturePicture(Texture::OneBitNoise, 1920, 1080, 1, seed));
        names.push_back("one-bit noise 1920x1080 seed " + std::to_string(seed));
    }
    const std::vector<std::string> responses = responsesTo(pictures);
    ASSERT_EQ(responses.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(responses[i], R"({"candidates":[]})") << names[i];
    }
}

}  // namespace
}  // namespace trr::testing
