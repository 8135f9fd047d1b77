#include "clock_text/ctc_decoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace trr {
namespace {

// A small alphabet: 0 the blank, then two glyphs and a space.
constexpr int kBlank = 0;
constexpr int kA = 1;
constexpr int kB = 2;
constexpr int kSpace = 3;
constexpr int kClasses = 4;

/// Scores (classes x steps) whose softmax is the given probabilities at each step; classes left out share
/// what is left of the step's probability.
std::vector<float> scoresOf(const std::vector<std::map<int, float>>& steps) {
    const int count = static_cast<int>(steps.size());
    std::vector<float> scores(static_cast<std::size_t>(kClasses) * count);
    for (int t = 0; t < count; ++t) {
        float given = 0;
        for (const auto& [c, p] : steps[static_cast<std::size_t>(t)]) {
            given += p;
        }
        const auto rest = static_cast<float>(kClasses - steps[static_cast<std::size_t>(t)].size());
        for (int c = 0; c < kClasses; ++c) {
            const auto found = steps[static_cast<std::size_t>(t)].find(c);
            const float p = found != steps[static_cast<std::size_t>(t)].end() ? found->second : (1 - given) / rest;
            scores[static_cast<std::size_t>(c) * count + t] = std::log(p);
        }
    }
    return scores;
}

std::vector<clock_text::PathSymbol> decoded(const std::vector<std::map<int, float>>& steps) {
    const std::vector<float> scores = scoresOf(steps);
    return clock_text::decodedPath(scores.data(), kClasses, static_cast<int>(steps.size()), kSpace);
}

std::vector<int> classesOf(const std::vector<clock_text::PathSymbol>& path) {
    std::vector<int> classes;
    classes.reserve(path.size());
    for (const clock_text::PathSymbol& symbol : path) {
        classes.push_back(symbol.symbolClass);
    }
    return classes;
}

TEST(ClockNetDecoding, AClearLineReadsAsItsBestPathWithEachCharactersStepsAndSurestStep) {
    const auto path = decoded({{{kA, 0.9F}}, {{kA, 0.95F}}, {{kBlank, 0.9F}}, {{kA, 0.8F}}, {{kB, 0.9F}}});
    ASSERT_EQ(classesOf(path), (std::vector<int>{kA, kA, kB}));
    EXPECT_EQ(path[0].firstStep, 0);
    EXPECT_EQ(path[0].lastStep, 1);
    EXPECT_FLOAT_EQ(path[0].probability, 0.95F);
    EXPECT_EQ(path[1].firstStep, 3);
    EXPECT_EQ(path[2].firstStep, 4);
}

// Each of the two middle steps is won by the blank, so the best path reads "aa"; but the paths through a
// "b" there hold 0.57 of the probability against 0.25 for those without.
TEST(ClockNetDecoding, AGlyphWhoseProbabilitySpreadsOverStepsTheBlankWinsIsRead) {
    const std::map<int, float> faint{{kBlank, 0.55F}, {kB, 0.45F}};
    const auto path = decoded({{{kA, 0.9F}}, faint, faint, {{kA, 0.9F}}});
    ASSERT_EQ(classesOf(path), (std::vector<int>{kA, kB, kA}));
    EXPECT_FLOAT_EQ(path[1].probability, 0.45F);
    EXPECT_GE(path[1].firstStep, 1);
    EXPECT_LE(path[1].lastStep, 2);
    EXPECT_LE(path[1].firstStep, path[1].lastStep);
    EXPECT_EQ(path[2].firstStep, 3);
}

// Six steps of a wide gap each read a space with 0.3: no step reads one, though the labellings with a space
// somewhere in the gap hold 0.88 of the probability.
TEST(ClockNetDecoding, ASpaceNoStepReadsIsNotAddedInAWideGap) {
    const std::map<int, float> gap{{kBlank, 0.7F}, {kSpace, 0.29F}};
    const auto path = decoded({{{kA, 0.9F}}, gap, gap, gap, gap, gap, gap, {{kB, 0.9F}}});
    EXPECT_EQ(classesOf(path), (std::vector<int>{kA, kB}));
}

// Scores that are not numbers cannot be compared, so the search is not run on them; the steps that are
// numbers still read.
TEST(ClockNetDecoding, AStepScoredNotANumberReadsAsABlank) {
    std::vector<float> scores = scoresOf({{{kA, 0.9F}}, {{kBlank, 0.9F}}, {{kB, 0.9F}}});
    for (int c = 0; c < kClasses; ++c) {
        scores[static_cast<std::size_t>(c) * 3 + 1] = std::nanf("");
    }
    EXPECT_EQ(classesOf(clock_text::decodedPath(scores.data(), kClasses, 3, kSpace)), (std::vector<int>{kA, kB}));
}

TEST(ClockNetDecoding, NoStepsReadNothing) {
    EXPECT_TRUE(clock_text::decodedPath(nullptr, kClasses, 0, kSpace).empty());
    EXPECT_TRUE(decoded({{{kBlank, 0.9F}}, {{kBlank, 0.8F}}}).empty());
}

}  // namespace
}  // namespace trr
