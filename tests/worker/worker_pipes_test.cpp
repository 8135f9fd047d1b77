// The built worker driven through pipes, as its host drives it. Every run also checks that standard error
// stayed empty and that the worker ended with status 0.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/worker_process.h"
#include "tests/support/worker_response.h"
#include "tests/worker/request_line_cases.h"

namespace trr::testing {
namespace {

const std::string kEmptyCandidates = R"({"candidates":[])"
                                     "}";

std::string fixture(const std::string& name) { return readFile("tests/fixtures/formats/" + name); }

std::string requestFor(const std::string& fixtureName) { return requestLineFor(fixture(fixtureName)); }

/// The response lines that the worker gives for `input`, checking the run itself on the way.
std::vector<std::string> answersTo(const std::string& input) {
    const WorkerRun run = runWorkerProcess(input);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.exitStatus, 0);
    return responseLines(run.standardOutput);
}

/// The lines of `lines`, each ended by LF.
std::string joined(const std::vector<std::string>& lines) {
    std::string input;
    for (const std::string& line : lines) {
        input += line;
        input += '\n';
    }
    return input;
}

/// The texts of a response's candidates, after checking that the line has the response's form (see
/// parseResponse). nullopt for the failure response.
std::optional<std::vector<std::string>> candidateTexts(const std::string& line) {
    const std::optional<WorkerResponse> response = parseResponse(line);
    if (!response) {
        ADD_FAILURE() << "not a response: " << line;
        return std::nullopt;
    }
    if (response->failed) {
        return std::nullopt;
    }
    return testing::candidateTexts(*response);
}

/// The worker's response to the clock picture, the reference that other forms of the request must meet.
const std::string& clockResponse() {
    static const std::string response = [] {
        const auto answers = answersTo(requestFor("clock.png") + "\n");
        return answers.size() == 1 ? answers.front() : std::string("no response");
    }();
    return response;
}

TEST(WorkerPipes, EmptyInputGivesNoOutput) {
    const WorkerRun run = runWorkerProcess("");
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(WorkerPipes, AnswersAPictureWithItsClockTime) {
    EXPECT_EQ(candidateTexts(clockResponse()), std::vector<std::string>{"12:34"}) << clockResponse();
    EXPECT_EQ(answersTo(requestFor("blank.png") + "\n"), std::vector<std::string>{kEmptyCandidates});
}

TEST(WorkerPipes, AnswersCrLfAndAnUnterminatedLastLineLikeLf) {
    const std::string clock = requestFor("clock.png");
    const std::string blank = requestFor("blank.png");
    EXPECT_EQ(answersTo(clock + "\r\n" + blank + "\r\n" + clock),
              (std::vector<std::string>{clockResponse(), kEmptyCandidates, clockResponse()}));
    EXPECT_EQ(answersTo(blank), std::vector<std::string>{kEmptyCandidates});
}

TEST(WorkerPipes, EmptyAndBlankLinesFailAndTheNextLineIsHandled) {
    const std::string blank = requestFor("blank.png");
    const std::string input = "\n" + blank + "\n" + "   \n" + blank + "\n" + "\r\n" + blank + "\n" + "\n";
    EXPECT_EQ(answersTo(input),
              (std::vector<std::string>{kFailureResponse, kEmptyCandidates, kFailureResponse, kEmptyCandidates,
                                        kFailureResponse, kEmptyCandidates, kFailureResponse}));
}

TEST(WorkerPipes, AnswersABurstOfLinesInOrder) {
    // Written in one go before any response is read; the kinds interleave so that any reordering shows.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {requestFor("clock.png"), clockResponse()},        {"{\"png\":null}", kFailureResponse},
        {requestFor("blank.png"), kEmptyCandidates},       {"[]", kFailureResponse},
        {requestFor("blank.png") + " ", kEmptyCandidates},
    };
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (int i = 0; i < 24; ++i) {
        const auto& [line, response] = kinds[static_cast<std::size_t>(i * 7 % 5)];
        lines.push_back(line);
        expected.push_back(response);
    }
    EXPECT_EQ(answersTo(joined(lines)), expected);
}

TEST(WorkerPipes, CountsTheLengthLimitInUtf8BytesOfTheLine) {
    const std::string clock = fixture("clock.png");
    const std::string base64 = encodeBase64(clock);
    // The same picture with trailing bytes that the PNG decoder never reaches, as large as the line allows;
    // four more base64 letters take its line to the limit.
    constexpr std::size_t kLimit = 8'000'000;
    const std::size_t largestBase64 = (kLimit - 1 - 10) / 4 * 4;
    const std::string largest = clock + std::string(largestBase64 / 4 * 3 - clock.size(), '\0');
    const std::string tooLarge = largest + std::string(3, '\0');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {requestLineOfSize(base64, 7'999'999), clockResponse()},
        {requestLineOfSize(base64, 8'000'000), kFailureResponse},
        {requestLineWithNonAsciiFiller(base64, 7'999'999), clockResponse()},
        {requestLineWithNonAsciiFiller(base64, 8'000'000), kFailureResponse},
        {requestLineOfSize(base64, 20'000'000), kFailureResponse},  // far past what the reader keeps
        {requestLineFor(largest), clockResponse()},
        {requestLineFor(tooLarge), kFailureResponse},
        {requestFor("clock.png"), clockResponse()},
    };
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (const auto& [line, response] : cases) {
        lines.push_back(line);
        expected.push_back(response);
    }
    ASSERT_LT(requestLineFor(largest).size(), kLimit);
    ASSERT_GE(requestLineFor(tooLarge).size(), kLimit);
    EXPECT_EQ(answersTo(joined(lines)), expected);
}

TEST(WorkerPipes, RefusesEveryRequestThatYieldsNoPictureAndGoesOn) {
    const std::string blank = fixture("blank.png");
    auto cases = refusedRequestLines(encodeBase64(blank));
    const std::vector<RequestLineCase> undecodable = {
        {"bytes that are text", requestLineFor("hello world")},
        {"a PNG cut short", requestLineFor(blank.substr(0, blank.size() / 2))},
        {"a PNG signature alone", requestLineFor(blank.substr(0, 8))},
        {"a GIF cut after its header", requestLineFor(fixture("clock.gif").substr(0, 13))},
        {"a JPEG cut short", requestLineFor(fixture("clock.jpg").substr(0, 300))},
        {"a TIFF header alone", requestLineFor(fixture("clock.tif").substr(0, 8))},
        {"a WebP cut short", requestLineFor(fixture("clock.webp").substr(0, 40))},
        {"a BMP header alone", requestLineFor(fixture("clock.bmp").substr(0, 54))},
        {"zero bytes of a picture's size", requestLineFor(std::string(blank.size(), '\0'))},
    };
    cases.insert(cases.end(), undecodable.begin(), undecodable.end());
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        lines.push_back(c.line);
    }
    lines.push_back(requestLineFor(blank));  // a sound request after all of them
    const auto answers = answersTo(joined(lines));
    ASSERT_EQ(answers.size(), lines.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(answers[i], kFailureResponse) << cases[i].name;
    }
    EXPECT_EQ(answers.back(), kEmptyCandidates);
}

TEST(WorkerPipes, AnswersEveryValidFormOfARequestAlike) {
    const auto cases = acceptedRequestLines(encodeBase64(fixture("clock.png")));
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        lines.push_back(c.line);
    }
    const auto answers = answersTo(joined(lines));
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(answers[i], clockResponse()) << cases[i].name;
    }
}

TEST(WorkerPipes, GivesOneResponseToEachLineWithInvalidUtf8) {
    const std::string clock = requestFor("clock.png");
    std::string inFiller = clock;
    inFiller.insert(1, "\"filler\":\"\xC3\x28 \xED\xA0\x80 \xF4\x90\x80\x80 \xFF\",");
    std::string inPng = clock;
    inPng.insert(std::string("{\"png\":\"AAAA").size(), "\x80");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xFF", kFailureResponse},
        {inFiller, clockResponse()},  // repaired into U+FFFD, which a string may hold
        {inFiller + "\r", clockResponse()},
        {inPng, kFailureResponse},
        {std::string("\xC0\x80{\0\xF5\xFE\xFF\x80\x80\x80}", 11), kFailureResponse},
        {"{\"png\":\"\xE6\x97\"}", kFailureResponse},
        {clock, clockResponse()},
    };
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (const auto& [line, response] : cases) {
        lines.push_back(line);
        expected.push_back(response);
    }
    EXPECT_EQ(answersTo(joined(lines)), expected);
}

TEST(WorkerPipes, DecodesEveryPictureFormatThatTheDecoderReads) {
    const std::vector<std::string> files = {"clock.png",  "clock.jpg", "clock.gif", "clock.tif",
                                            "clock.webp", "clock.jp2", "clock.pbm", "clock.bmp"};
    std::vector<std::string> lines;
    for (const std::string& file : files) {
        lines.push_back(requestFor(file));
    }
    const auto answers = answersTo(joined(lines));
    ASSERT_EQ(answers.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Reading the time shows that the picture decoded into its own pixels, not merely into some image.
        EXPECT_EQ(candidateTexts(answers[i]), std::vector<std::string>{"12:34"}) << files[i] << ": " << answers[i];
    }
}

TEST(WorkerPipes, ReadsTheFirstFrameOrPageOnly) {
    // Each second frame or page shows a clock time of its own, which the response must not hold.
    const auto answers = answersTo(joined(
        {requestFor("clock_then_other.gif"), requestFor("clock_then_other.tif"), requestFor("blank_then_clock.gif")}));
    ASSERT_EQ(answers.size(), 3U);
    EXPECT_EQ(candidateTexts(answers[0]), std::vector<std::string>{"12:34"}) << answers[0];
    EXPECT_EQ(candidateTexts(answers[1]), std::vector<std::string>{"12:34"}) << answers[1];
    EXPECT_EQ(answers[2], kEmptyCandidates);
}

TEST(WorkerPipes, AnswersEachLineBeforeTheNextIsWritten) {
    // The host waits for each response with the input still open: a response left in a buffer would hang it.
    WorkerProcess worker(workerPath());
    const std::vector<std::pair<std::string, std::string>> exchange = {
        {requestFor("blank.png") + "\n", kEmptyCandidates},
        {"{\"png\":true}\n", kFailureResponse},
        {requestFor("clock.png") + "\r\n", clockResponse()},
        {"\n", kFailureResponse},
    };
    for (const auto& [request, response] : exchange) {
        worker.send(request);
        EXPECT_EQ(worker.receiveLine(std::chrono::seconds(60)), response);
    }
    worker.send(requestFor("blank.png"));  // the last line, without LF: answered once the input ends
    const WorkerProcess::Ending ending = worker.finish();
    EXPECT_EQ(ending.remainingOutput, kEmptyCandidates + "\n");
    EXPECT_EQ(ending.exitStatus, 0);
    EXPECT_EQ(worker.standardError(), "");
}

}  // namespace
}  // namespace trr::testing
