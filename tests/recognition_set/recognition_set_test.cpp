// Runs the built worker over a small set of pictures from bench/pictures with their expected clock texts.
// An engine's readings move between versions, so a picture is not an exact assertion: exactly
// kMinimumPictureCount of the clock pictures must be read whole and without a wrong candidate. The test
// fails when fewer are, and when more are, asking for the minimum to be raised, so that the figure moves only
// on purpose and only up. The pictures that must read nothing are asserted one by one.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/worker_process.h"
#include "tests/support/worker_response.h"

namespace trr::testing {
namespace {

#ifdef TRR_WORKER_USES_TESSERACT
constexpr int kMinimumPictureCount = 35;  // of 40
#else
constexpr int kMinimumPictureCount = 39;  // of 40
#endif

const std::string kFolder = "tests/recognition_set/";

struct ExpectedPicture {
    std::string file;
    std::vector<std::string> texts;  ///< empty for a picture that must read nothing
};

std::vector<ExpectedPicture> readExpectedPictures() {
    std::vector<ExpectedPicture> pictures;
    std::ifstream file(kFolder + "expected.tsv");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto tab = line.find('\t');
        ExpectedPicture picture{line.substr(0, tab), {}};
        std::istringstream texts(tab == std::string::npos ? "" : line.substr(tab + 1));
        for (std::string text; texts >> text;) {
            picture.texts.push_back(text);
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

/// The sign counted leniently: a minus sign or en dash drawn may be read as any of the three signs.
std::string withPlainSign(const std::string& text) {
    for (const std::string sign : {"\u2212", "\u2013"}) {
        if (text.rfind(sign, 0) == 0) {
            return "-" + text.substr(sign.size());
        }
    }
    return text;
}

bool readWhole(const ExpectedPicture& picture, std::vector<std::string> candidates) {
    for (std::string& text : candidates) {
        text = withPlainSign(text);
    }
    for (const std::string& expected : picture.texts) {
        const auto match = std::find(candidates.begin(), candidates.end(), withPlainSign(expected));
        if (match == candidates.end()) {
            return false;
        }
        candidates.erase(match);
    }
    return candidates.empty();  // anything left over is a wrong candidate
}

TEST(RecognitionSet, ReadsEnoughClocksAndNothingWhereThereIsNone) {
    const std::vector<ExpectedPicture> pictures = readExpectedPictures();
    ASSERT_FALSE(pictures.empty());
    std::string input;
    for (const ExpectedPicture& picture : pictures) {
        input += requestLineFor(readFile(kFolder + "pictures/" + picture.file)) + "\n";
    }
    const WorkerRun run = runWorkerProcess(input);
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    const std::vector<std::string> responses = responseLines(run.standardOutput);
    ASSERT_EQ(responses.size(), pictures.size());

    int clockPictures = 0;
    int readPictures = 0;
    std::string misses;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::optional<WorkerResponse> response = parseResponse(responses[i]);
        ASSERT_TRUE(response && !response->failed) << pictures[i].file << ": " << responses[i];
        const std::vector<std::string> candidates = candidateTexts(*response);
        if (pictures[i].texts.empty()) {
            EXPECT_TRUE(candidates.empty()) << pictures[i].file << " must read nothing: " << responses[i];
            continue;
        }
        ++clockPictures;
        if (readWhole(pictures[i], candidates)) {
            ++readPictures;
        } else {
            misses += "\n  " + pictures[i].file + ": " + responses[i];
        }
    }
    EXPECT_GE(readPictures, kMinimumPictureCount)
        << readPictures << " of " << clockPictures << " clock pictures read whole; missed:" << misses;
    EXPECT_LE(readPictures, kMinimumPictureCount)
        << readPictures << " of " << clockPictures << " clock pictures read whole: raise the minimum to "
        << readPictures << " (kMinimumPictureCount); missed:" << misses;
}

}  // namespace
}  // namespace trr::testing
