// Request lines built to exhaust the JSON reader: deep nesting, huge numbers, very many members. Each gets
// one response (the failure response, or the same response as the plain request when the reader takes it),
// and the worker goes on answering.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/worker_process.h"
#include "tests/support/worker_response.h"

namespace trr::testing {
namespace {

// Reserves the full length first, because some results run to millions of characters and growing
// step by step would copy them repeatedly.
std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

struct HostileLine {
    const char* label;
    std::string line;
    bool carriesTheClock;  ///< the line holds the clock picture as "png", so it may also be answered as it
};

// All the lines go to a single worker process, each followed by the plain clock request, so a line
// that stops or upsets the worker also shows in the answer after it.
TEST(HostileJson, DeepNestingHugeNumbersAndManyMembers) {
    const std::string clockLine = requestLineFor(readFile("examples/pictures/clock.png"));
    // Drops the outer braces so that the member can be placed inside other objects; this needs a
    // request line that is one object with no newline at its end.
    const std::string clockMember = clockLine.substr(1, clockLine.size() - 2);  // "png":"..."
    constexpr std::size_t kLevels = 100000;
    // The flag is false where the line has no "png" string at its top level, so failure is the
    // only answer accepted; a line that carries the clock may be refused or read.
    const std::vector<HostileLine> lines = {
        {"100000 nested arrays", repeated("[", kLevels) + repeated("]", kLevels), false},
        {"100000 nested objects", repeated(R"({"a":)", kLevels) + "1" + repeated("}", kLevels), false},
        {"100000 unclosed arrays", repeated("[", kLevels), false},
        {"7 million unclosed arrays", repeated("[", 7'000'000), false},
        {"deep nesting beside png",
         "{" + clockMember + R"(,"deep":)" + repeated("[", kLevels) + repeated("]", kLevels) + "}", true},
        {"deep nesting around png", repeated(R"({"png":)", kLevels) + "1" + repeated("}", kLevels), false},
        {"a 100000-digit integer", "{" + clockMember + R"(,"n":)" + repeated("9", 100000) + "}", true},
        {"an exponent beyond double", "{" + clockMember + R"(,"n":1e999999,"m":-1e-999999})", true},
        {"a 100000-digit fraction", "{" + clockMember + R"(,"n":0.)" + repeated("1", 100000) + "}", true},
        {"png as a huge number", R"({"png":)" + repeated("7", 1'000'000) + "}", false},
        {"300000 members before png", "{" + repeated(R"("m":0,)", 300000) + clockMember + "}", true},
        {"300000 members after png", "{" + clockMember + repeated(R"(,"m":[])", 300000) + "}", true},
        {"300000 png members that are not strings", "{" + repeated(R"("png":0,)", 300000) + R"("x":1})", false},
    };
    std::string input;
    for (const HostileLine& hostile : lines) {
        // The longest case is 7,000,000 brackets. A case beyond the bound stops the test here,
        // before a worker is started.
        ASSERT_LT(hostile.line.size(), 8'000'000U) << hostile.label;
        input += hostile.line + "\n" + clockLine + "\n";
    }
    // Gives an empty string unless exactly one response came back, which the check after it turns
    // into a stop.
    const std::string plainResponse = [&clockLine] {
        const std::vector<std::string> alone = responseLines(runWorkerProcess(clockLine + "\n").standardOutput);
        return alone.size() == 1 ? alone.front() : std::string();
    }();
    ASSERT_NE(plainResponse, "");
    // If the plain request failed as well, the comparisons below could pass with a worker that
    // reads no picture at all.
    ASSERT_NE(plainResponse, kFailureResponse);

    const WorkerRun run = runWorkerProcess(input);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    const std::vector<std::string> responses = responseLines(run.standardOutput);
    // Has to stop the test on failure, since the loop reads responses up to index 2 * lines.size()
    // - 1.
    ASSERT_EQ(responses.size(), 2 * lines.size()) << "a line was not answered exactly once";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Line i is answered at 2 * i and the plain request sent after it at 2 * i + 1.
        const std::string& response = responses[2 * i];
        if (lines[i].carriesTheClock) {
            EXPECT_TRUE(response == kFailureResponse || response == plainResponse)
                << lines[i].label << ": " << response;
        } else {
            EXPECT_EQ(response, kFailureResponse) << lines[i].label;
        }
        EXPECT_EQ(responses[2 * i + 1], plainResponse) << "the request after " << lines[i].label;
    }
}

TEST(HostileJson, MembersBesidePngChangeNothing) {
    // The reader takes these, so the answer must be exactly that of the plain request.
    const std::string clockLine = requestLineFor(readFile("examples/pictures/clock.png"));
    const std::string clockMember = clockLine.substr(1, clockLine.size() - 2);
    // The piece ends in a comma so that the clock member can follow it; at 25 characters each, the
    // copies put 2.5 million characters before "png".
    const std::string manyMembers = "{" + repeated(R"("m":{"n":[1,2.5e10,"x"]},)", 100000) + clockMember + "}";
    // 500 levels, against the 100000 of the test above, so here a refusal is not accepted.
    const std::string deepButReadable =
        "{" + clockMember + R"(,"deep":)" + repeated("[", 500) + repeated("]", 500) + "}";
    const WorkerRun run = runWorkerProcess(clockLine + "\n" + manyMembers + "\n" + deepButReadable + "\n");
    const std::vector<std::string> responses = responseLines(run.standardOutput);
    ASSERT_EQ(responses.size(), 3U);
    // Without this, the two equalities below would also hold for three failures.
    EXPECT_NE(responses[0], kFailureResponse);
    EXPECT_EQ(responses[1], responses[0]);
    EXPECT_EQ(responses[2], responses[0]);
    EXPECT_EQ(run.standardError, "");
}

}  // namespace
}  // namespace trr::testing
