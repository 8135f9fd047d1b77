// recognizeText and the request handler over a scripted recognizer: which readings come out of the
// recognizer's results, in which order, and what a failing recognizer does to the response.

#include "clock_reading/text_recognition.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "clock_reading/request_failure.h"
#include "tests/support/request_text.h"
#include "tests/support/scripted_recognizer.h"
#include "tests/support/worker_response.h"
#include "worker/protocol.h"
#include "worker/worker_loop.h"

namespace trr {
namespace {

using testing::ScriptedObservation;
using testing::ScriptedRecognizer;

// Width and height differ, so a swap of the two on the way to the recognizer's request would fail
// the size checks below.
constexpr int kPictureWidth = 37;
constexpr int kPictureHeight = 11;

/// A white greyscale image of the test's size, as decoding would give it.
platform::DecodedImage blankImage() {
    // One byte a pixel with no padding between rows: 37 * 11 = 407 bytes. The width is widened
    // first, so the product is taken in std::size_t.
    return {kPictureWidth, kPictureHeight,
            std::vector<std::uint8_t>(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 255)};
}

/// A request line whose picture decodes: a blank PNG of the test's size. What it "shows" is up to the
/// scripted recognizer.
std::string blankPictureRequestLine() {
    Pix* pix = pixCreate(kPictureWidth, kPictureHeight, 8);
    if (pix == nullptr) {
        throw std::runtime_error("pixCreate failed");
    }
    // pixCreate gives a picture of zeros, which is black at 8 bits a pixel; setting the bits makes
    // each pixel 255, white.
    pixSetAll(pix);
    l_uint8* data = nullptr;
    size_t size = 0;
    // Leptonica returns 0 for success and allocates the buffer behind `data`. The result is kept
    // in a flag so that pixDestroy runs before the throw as well, and the picture is freed on both
    // paths.
    const bool written = pixWriteMemPng(&data, &size, pix, 0) == 0;
    pixDestroy(&pix);
    if (!written) {
        throw std::runtime_error("pixWriteMemPng failed");
    }
    // The bytes are copied with their size, since a PNG holds zero bytes, and the copy must be
    // made before lept_free gives the buffer back.
    std::string png(reinterpret_cast<const char*>(data), size);
    lept_free(data);
    return testing::requestLineFor(png);
}

/// Readings as (text, confidence) pairs, to compare whole lists at once.
std::vector<std::pair<std::string, float>> pairs(const std::vector<TextReading>& readings) {
    std::vector<std::pair<std::string, float>> result;
    for (const TextReading& reading : readings) {
        result.emplace_back(reading.text, reading.confidence);
    }
    return result;
}

std::vector<std::pair<std::string, double>> pairs(const std::vector<ClockCandidate>& candidates) {
    std::vector<std::pair<std::string, double>> result;
    for (const ClockCandidate& candidate : candidates) {
        result.emplace_back(candidate.text, candidate.confidence);
    }
    return result;
}

TEST(RecognizeText, AsksForAccurateUncorrectedUsEnglishOverTheWholeImageWithAFreshRequestEachTime) {
    auto recognizer = ScriptedRecognizer::reporting({{{"12:34", 0.9F}}});
    const platform::DecodedImage image = blankImage();
    recognizeText(image, recognizer);
    recognizeText(image, recognizer);
    ASSERT_EQ(recognizer.requests().size(), 2U);
    for (const testing::RecordedRequest& request : recognizer.requests()) {
        EXPECT_EQ(request.recognitionLevel, RecognitionLevel::Accurate);
        EXPECT_FALSE(request.usesLanguageCorrection);
        EXPECT_EQ(request.recognitionLanguages, std::vector<std::string>{"en-US"});
        // Both calls share one recognizer, so a request kept from the first call would come to the
        // second with results already on it.
        EXPECT_FALSE(request.hadResultsBefore);
        EXPECT_EQ(request.imageWidth, kPictureWidth);
        EXPECT_EQ(request.imageHeight, kPictureHeight);
    }
}

TEST(RecognizeText, AFailedPerformRaisesRequestFailureWithoutReadingTheResults) {
    const platform::DecodedImage image = blankImage();
    // A recognizer that fills in results and then reports failure: none of them may come out.
    auto withResults = ScriptedRecognizer::failing(std::vector<ScriptedObservation>{{{"12:34", 0.9F}}});
    EXPECT_THROW(recognizeText(image, withResults), RequestFailure);
    auto withoutResults = ScriptedRecognizer::failing();
    EXPECT_THROW(recognizeText(image, withoutResults), RequestFailure);
    EXPECT_EQ(withoutResults.requests().size(), 1U);  // tried once, not again with other settings
}

TEST(RecognizeText, NoResultsAndEmptyResultsBothGiveNoReadings) {
    const platform::DecodedImage image = blankImage();
    auto noResults = ScriptedRecognizer::reportingNoResults();
    EXPECT_TRUE(recognizeText(image, noResults).empty());
    auto emptyResults = ScriptedRecognizer::reporting({});
    EXPECT_TRUE(recognizeText(image, emptyResults).empty());
}

// One row of the table. Each inner list of `observations` is one region with its candidates, best
// first, and an empty inner list is a region without candidate; `readings` is the whole list
// expected, in order.
struct ReadingCase {
    const char* what;
    std::vector<ScriptedObservation> observations;
    std::vector<std::pair<std::string, float>> readings;
};

TEST(RecognizeText, GivesTheBestCandidateOfEachObservationUnchangedInTheRecognizersOrder) {
    // In the fourth row "12:34" at 0.95 stands second behind "12:34 PM" at 0.6 and the first is
    // taken: the choice follows the place in the list, not the confidence or the form of the text.
    // Trimming and filtering belong to the request handler, tested further down.
    const std::vector<ReadingCase> cases = {
        {"an observation without candidate between two others gives nothing",
         {{{"12:34", 0.9F}}, {}, {{"5:06", 0.8F}}},
         {{"12:34", 0.9F}, {"5:06", 0.8F}}},
        {"a later reading with a higher confidence stays later",
         {{{"21:40", 0.2F}}, {{"08:15", 0.99F}}, {{"Score", 0.5F}}},
         {{"21:40", 0.2F}, {"08:15", 0.99F}, {"Score", 0.5F}}},
        {"two regions with the same text give two readings",
         {{{"12:34", 0.7F}}, {{"12:34", 0.7F}}},
         {{"12:34", 0.7F}, {"12:34", 0.7F}}},
        {"only the best candidate counts, even when a lower one is a clock time",
         {{{"12:34 PM", 0.6F}, {"12:34", 0.95F}}},
         {{"12:34 PM", 0.6F}}},
        {"blanks around a reading are kept, and so is the confidence, however low",
         {{{" 12:34\n", 0.0F}}, {{"\t1:02 ", 0.3F}}},
         {{" 12:34\n", 0.0F}, {"\t1:02 ", 0.3F}}},
        {"only observations without candidates give no readings at all", {{}, {}}, {}},
    };
    const platform::DecodedImage image = blankImage();
    for (const ReadingCase& row : cases) {
        SCOPED_TRACE(row.what);
        auto recognizer = ScriptedRecognizer::reporting(row.observations);
        EXPECT_EQ(pairs(recognizeText(image, recognizer)), row.readings);
    }
}

TEST(HandleRequestLine, AFailingRecognizerGivesTheFailureResponse) {
    auto recognizer = ScriptedRecognizer::failing(std::vector<ScriptedObservation>{{{"12:34", 0.9F}}});
    const ClockResponse response = handleRequestLine(blankPictureRequestLine(), recognizer);
    EXPECT_TRUE(response.candidates.empty());
    EXPECT_EQ(response.error, std::string(kFailureMessage));
    EXPECT_EQ(encodeResponse(response), testing::kFailureResponse);
}

TEST(HandleRequestLine, AnUndecodablePictureNeverReachesTheRecognizer) {
    // This recognizer would succeed with a clock time if asked, so the error together with the
    // empty request list shows that decoding failed first.
    auto recognizer = ScriptedRecognizer::reporting({{{"12:34", 0.9F}}});
    const ClockResponse response = handleRequestLine(testing::requestLineFor("not a picture"), recognizer);
    EXPECT_EQ(response.error, std::string(kFailureMessage));
    EXPECT_TRUE(recognizer.requests().empty());
}

TEST(HandleRequestLine, KeepsTheClockTimeReadingsInOrderTrimmed) {
    // Of six observations three come out. The first loses its blanks, the empty one and "Score"
    // give nothing, the fourth keeps its minus sign (U+2212), the second "12:34" stays as a
    // repeat, and the last gives nothing because its best candidate is "PM", although "1:00"
    // follows with the same confidence.
    auto recognizer = ScriptedRecognizer::reporting({
        {{" 12:34 ", 0.5F}},
        {},
        {{"Score", 1.0F}},
        {{"\u22121:02", 0.3F}},
        {{"12:34", 0.25F}},
        {{"PM", 0.9F}, {"1:00", 0.9F}},
    });
    const ClockResponse response = handleRequestLine(blankPictureRequestLine(), recognizer);
    EXPECT_FALSE(response.error.has_value());
    // 0.5 and 0.25 are exact in binary, but 0.3F is not: widened to double it differs from the
    // literal 0.3, so the expected value has to go through float as well.
    const std::vector<std::pair<std::string, double>> expected = {
        {"12:34", 0.5}, {"\u22121:02", static_cast<double>(0.3F)}, {"12:34", 0.25}};
    EXPECT_EQ(pairs(response.candidates), expected);
    ASSERT_EQ(recognizer.requests().size(), 1U);
    EXPECT_EQ(recognizer.requests().front().imageWidth, kPictureWidth);
    EXPECT_EQ(recognizer.requests().front().imageHeight, kPictureHeight);
}

TEST(HandleRequestLine, APictureWithoutResultsOrClockTimesGivesAnEmptyListAndNoError) {
    // The elements of a braced list are const, so the loop takes a copy and passes on a recognizer
    // that is not. The third script does hold a reading, but "12:34 PM" is not kept as a clock
    // time.
    for (auto recognizer : {ScriptedRecognizer::reportingNoResults(), ScriptedRecognizer::reporting({}),
                            ScriptedRecognizer::reporting({{{"12:34 PM", 0.9F}}, {}})}) {
        const ClockResponse response = handleRequestLine(blankPictureRequestLine(), recognizer);
        EXPECT_EQ(encodeResponse(response), "{\"candidates\":[]}");
    }
}

TEST(HandleRequestLine, WritesTheWidenedSinglePrecisionConfidenceExactly) {
    // The float nearest 0.3 lies about 0.0000000119 above it. The double made from it is written
    // with the 17 digits that read back to the same value, not shortened to 0.3.
    auto recognizer = ScriptedRecognizer::reporting({{{"12:34", 0.3F}}});
    EXPECT_EQ(encodeResponse(handleRequestLine(blankPictureRequestLine(), recognizer)),
              "{\"candidates\":[{\"text\":\"12:34\",\"confidence\":0.30000001192092896}]}");
}

}  // namespace
}  // namespace trr
