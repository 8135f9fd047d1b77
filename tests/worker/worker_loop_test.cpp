/*
 * Runs the worker's loop inside the test process, with a scripted recognizer in place of a real
 * one. Requests go in through an in-memory file and the output gathers in a memory stream, so a
 * test can compare everything a run wrote. The readings come from the script and not from the
 * picture, so one blank picture serves all requests; it only has to decode. A script's outcomes
 * are used up in order, one for each request that reaches the recognizer.
 */
#include "worker/worker_loop.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/request_text.h"
#include "tests/support/scripted_recognizer.h"
#include "tests/support/worker_response.h"

namespace trr {
namespace {

using testing::ScriptedObservation;
using testing::ScriptedRecognizer;

/// An observation with one candidate.
ScriptedObservation observation(std::string text, float confidence) {
    return {RecognizedText{std::move(text), confidence}};
}

/// A perform that succeeds with `observations`.
ScriptedRecognizer::Outcome reported(std::vector<ScriptedObservation> observations) {
    return ScriptedRecognizer::succeeding(std::move(observations));
}

/// Everything runWorker writes for `input`.
std::string runOver(const std::string& input, TextRecognizer& recognizer) {
    const int fd = ::memfd_create("requests", MFD_CLOEXEC);
    // Writing leaves the file offset at the end, so without the seek back to 0 the worker would
    // find its input already over. A short write counts as a failure too.
    if (fd < 0 || ::write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        throw std::runtime_error("cannot prepare the input");
    }
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* output = ::open_memstream(&buffer, &size);
    // EXPECT_EQ lets the clean-up below run after a mismatch; ASSERT_EQ would not compile in a
    // function that returns a value.
    EXPECT_EQ(runWorker(fd, output, recognizer), 0);
    // The close must come before the read of `buffer` and `size`, which are settled only then.
    std::fclose(output);
    ::close(fd);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::string pictureRequest() {
    // The file is read and encoded on the first call only. Callers get a copy, which they may
    // alter without affecting later requests.
    static const std::string line = testing::requestLineFor(testing::readFile("tests/fixtures/formats/blank.png"));
    return line;
}

TEST(WorkerLoop, CollectsTheClockTimesOfTheReadingsInTheRecognizersOrder) {
    auto recognizer = ScriptedRecognizer::reporting({
        observation("10:00", 0.3F), observation("hello", 0.9F),  // not a clock time: dropped
        ScriptedObservation{},                                   // a region without any reading
        observation(" 1:02.5\n", 0.75F),                         // trimmed
        observation("10:00", 0.3F),                              // the same reading twice stays twice
    });
    const ClockResponse response = handleRequestLine(pictureRequest(), recognizer);
    // 0.3F widens to 0.30000001192092896, so a plain 0.3 would not compare equal; 0.75 is exact in
    // both types.
    const std::vector<ClockCandidate> expected = {
        {"10:00", static_cast<double>(0.3F)}, {"1:02.5", 0.75}, {"10:00", static_cast<double>(0.3F)}};
    EXPECT_EQ(response.candidates, expected);
    EXPECT_FALSE(response.error.has_value());
}

TEST(WorkerLoop, AFailingRequestChangesNothingForTheOthers) {
    // Request 2 fails in decoding (the recognizer never sees it), request 4 in recognition.
    auto recognizer =
        ScriptedRecognizer::inTurn({reported({observation("12:34", 0.5F)}), reported({observation("1:00", 0.25F)}),
                                    ScriptedRecognizer::failure(), reported({})});
    const std::string input = pictureRequest() + "\n{\"png\":\"QUJD\"}\n" + pictureRequest() + "\n" + pictureRequest() +
                              "\n" + pictureRequest() + "\n";
    EXPECT_EQ(runOver(input, recognizer), R"({"candidates":[{"text":"12:34","confidence":0.5}]})"
                                          "\n" +
                                              testing::kFailureResponse + "\n" +
                                              R"({"candidates":[{"text":"1:00","confidence":0.25}]})"
                                              "\n" +
                                              testing::kFailureResponse + "\n" + R"({"candidates":[]})" + "\n");
    // Four calls for five lines confirm that the undecodable request never reached the recognizer.
    EXPECT_EQ(recognizer.requests().size(), 4U);
}

TEST(WorkerLoop, SkipsTheLineOfAResponseThatCannotBeEncodedAndGoesOn) {
    // The NaN passes through recognition as a normal reading and fails only in encoding. Three
    // requests therefore give two lines, with no failure response for the second.
    auto recognizer =
        ScriptedRecognizer::inTurn({reported({observation("12:34", 0.5F)}), reported({observation("12:34", NAN)}),
                                    reported({observation("12:35", 0.5F)})});
    const std::string input = pictureRequest() + "\n" + pictureRequest() + "\n" + pictureRequest() + "\n";
    EXPECT_EQ(runOver(input, recognizer), R"({"candidates":[{"text":"12:34","confidence":0.5}]})"
                                          "\n"
                                          R"({"candidates":[{"text":"12:35","confidence":0.5}]})"
                                          "\n");
}

TEST(WorkerLoop, RepairsInvalidUtf8BeforeDecoding) {
    // The bytes are replaced, so the filler member holds U+FFFD and the request itself is sound.
    auto recognizer = ScriptedRecognizer::inTurn({reported({observation("12:34", 0.5F)})});
    std::string line = pictureRequest();
    // Inserted after the opening brace, the filler becomes the first member, and its trailing
    // comma keeps the JSON sound. The bytes are one that never occurs in UTF-8, a two-byte lead
    // followed by "(", and an encoded surrogate.
    line.insert(1, "\"filler\":\"\xFF\xC3\x28\xED\xA0\x80\",");
    EXPECT_EQ(runOver(line + "\n", recognizer), R"({"candidates":[{"text":"12:34","confidence":0.5}]})"
                                                "\n");
}

}  // namespace
}  // namespace trr
