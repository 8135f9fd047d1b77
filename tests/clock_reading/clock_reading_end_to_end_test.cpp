// The built worker reading real pictures with its real recognizer. The pictures are clear dark text on white
// (scripts/make_clock_fixtures.py renders them), so the expected texts hold with any sound engine setup;
// confidences are only checked to be in range, since they move with the engine's version.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/worker_process.h"
#include "tests/support/worker_response.h"

namespace trr {
namespace {

using testing::WorkerRun;

std::string requestFor(const std::string& fixture) {
    return testing::requestLineFor(testing::readFile("tests/fixtures/clock/" + fixture + ".png")) + "\n";
}

/// The candidates of a response line that has no error member; fails the test when the line is not of that
/// form.
std::vector<testing::ResponseCandidate> candidatesOf(const std::string& line) {
    const std::optional<testing::WorkerResponse> response = testing::parseResponse(line);
    if (!response || response->failed) {
        ADD_FAILURE() << "not a response without error: " << line;
        return {};
    }
    return response->candidates;
}

struct PictureCase {
    const char* fixture;
    std::vector<std::string> texts;  ///< the candidates' texts, in order
};

const std::vector<PictureCase> kPictures = {
    {"time_12_34", {"12:34"}},
    {"time_minus_3_05", {"-3:05"}},
    {"time_1_02_5", {"1:02.5"}},
    {"two_times", {"08:15", "21:40"}},  // top to bottom
    {"time_with_pm", {}},               // the whole reading must be a clock time
    {"word", {}},
    {"blank", {}},
};

TEST(ClockReadingEndToEnd, ReadsTheClockTimesOfEachPictureAndNothingElse) {
    std::string input;
    for (const PictureCase& picture : kPictures) {
        input += requestFor(picture.fixture);
    }
    const WorkerRun run = testing::runWorkerProcess(input);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    const std::vector<std::string> lines = testing::responseLines(run.standardOutput);
    ASSERT_EQ(lines.size(), kPictures.size());
    for (std::size_t i = 0; i < kPictures.size(); ++i) {
        SCOPED_TRACE(kPictures[i].fixture);
        std::vector<std::string> texts;
        for (const testing::ResponseCandidate& candidate : candidatesOf(lines[i])) {
            texts.push_back(candidate.text);
            EXPECT_GT(candidate.confidence, 0.0);
            EXPECT_LE(candidate.confidence, 1.0);
        }
        EXPECT_EQ(texts, kPictures[i].texts) << lines[i];
        if (kPictures[i].texts.empty()) {
            EXPECT_EQ(lines[i], "{\"candidates\":[]}");
        }
    }
}

TEST(ClockReadingEndToEnd, APictureReadsTheSameAloneAndAfterOthers) {
    const WorkerRun alone = testing::runWorkerProcess(requestFor("time_12_34"));
    std::string input;
    for (int round = 0; round < 3; ++round) {
        for (const PictureCase& picture : kPictures) {
            input += requestFor(picture.fixture);
        }
    }
    input += requestFor("time_12_34");
    const WorkerRun afterOthers = testing::runWorkerProcess(input);
    const std::vector<std::string> aloneLines = testing::responseLines(alone.standardOutput);
    const std::vector<std::string> laterLines = testing::responseLines(afterOthers.standardOutput);
    ASSERT_EQ(aloneLines.size(), 1U);
    ASSERT_EQ(laterLines.size(), 3 * kPictures.size() + 1);
    EXPECT_EQ(laterLines.front(), aloneLines.front());
    EXPECT_EQ(laterLines.back(), aloneLines.front());
    EXPECT_EQ(candidatesOf(aloneLines.front()).size(), 1U);
    EXPECT_EQ(afterOthers.standardError, "");
}

}  // namespace
}  // namespace trr
