/*
 * Checks the text of a response at two levels: the string from encodeResponse, and the bytes that
 * writeResponse puts on a stream, which must be that string and one LF. Where the exact form
 * matters the tests compare whole lines; where only the value matters they read the line back with
 * parseResponse. A response that cannot be encoded must give no string and leave the stream
 * untouched.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/worker_response.h"
#include "worker/protocol.h"
#include "worker/worker_loop.h"

namespace trr {
namespace {

ClockResponse responseWith(std::vector<ClockCandidate> candidates) {
    ClockResponse response;
    response.candidates = std::move(candidates);
    return response;
}

// The candidates stay empty, yet the encoded line must still show them as an empty list ahead of
// the error.
ClockResponse failureResponse() {
    ClockResponse response;
    response.error = std::string(kFailureMessage);
    return response;
}

/// What writeResponse puts on a stream.
std::string written(const ClockResponse& response) {
    // open_memstream sets `buffer` and `size` reliably only on a flush or close, so the stream is
    // closed before they are read. The buffer then belongs to the caller and must be freed.
    // Building the string from the size keeps NUL bytes.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    writeResponse(response, stream);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(ResponseEncoding, WritesOneCompactObjectWithTheProtocolMemberNames) {
    // The fullwidth letter is split from "1:02.5" because a hex escape takes in every hex digit
    // that follows: \xAF1 would be one escape, out of range. Whole confidences are expected as 1
    // and 0, without a decimal point.
    const std::vector<std::pair<ClockResponse, std::string>> cases = {
        {ClockResponse{}, R"({"candidates":[]})"},
        {failureResponse(), R"({"candidates":[],"error":"无法读取所选时间区域"})"},
        {responseWith({{"12:34", 0.5}}), R"({"candidates":[{"text":"12:34","confidence":0.5}]})"},
        {responseWith({{"12:34", 1.0},
                       {"-3:05", 0.0},
                       {"\xEF\xBC\xAF"
                        "1:02.5",
                        0.25}}),
         R"({"candidates":[{"text":"12:34","confidence":1},{"text":"-3:05","confidence":0},)"
         R"({"text":"Ｏ1:02.5","confidence":0.25}]})"},
    };
    for (const auto& [response, line] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(encodeResponse(response), line);
        EXPECT_EQ(written(response), line + "\n");
    }
}

TEST(ResponseEncoding, EscapesTextSoThatAJsonReaderGetsItBack) {
    // The control characters need the explicit length 3, since a string built from the bare
    // literal would end at its leading NUL.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {"\b\f", R"("\b\f")"},
        {std::string("\0\x01\x1F", 3), R"("\u0000\u0001\u001f")"},
        {"/ \x7F \xE2\x80\xA8", "\"/ \x7F \xE2\x80\xA8\""},  // nothing else needs escaping
    };
    for (const auto& [text, literal] : cases) {
        SCOPED_TRACE(literal);
        const auto line = encodeResponse(responseWith({{text, 0.5}}));
        ASSERT_TRUE(line.has_value());
        // `literal` includes its quotes, and the comma after it ties the match to the whole value
        // and to text coming before confidence.
        EXPECT_NE(line->find("\"text\":" + literal + ","), std::string::npos) << *line;
        const std::optional<testing::WorkerResponse> readBack = testing::parseResponse(*line);
        ASSERT_TRUE(readBack && readBack->candidates.size() == 1) << *line;
        EXPECT_EQ(readBack->candidates[0].text, text);
    }
}

TEST(ResponseEncoding, ConfidenceReadsBackAsTheSameDouble) {
    std::vector<double> confidences = {0.0, 1.0, 0.1, 1.0 / 3.0, 5e-324, std::numeric_limits<double>::min()};
    // Every reported confidence is a float in [0, 1] widened exactly; a spread of them, and the awkward ones.
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(1.0F); bits += 65'537) {
        // Floats from 0 to 1 have ascending bit patterns, so the loop stays in range. The step of
        // 65,537 is 2^16 + 1, which changes the low mantissa bits as well as the high ones and
        // gives 16,256 values.
        confidences.push_back(std::bit_cast<float>(bits));
    }
    for (const float f : {0.3F, 0.1F, 0.99999994F, 1e-7F, std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::min()}) {
        confidences.push_back(f);
    }
    for (const double confidence : confidences) {
        const auto line = encodeResponse(responseWith({{"12:34", confidence}}));
        ASSERT_TRUE(line.has_value());
        const std::optional<testing::WorkerResponse> readBack = testing::parseResponse(*line);
        ASSERT_TRUE(readBack && readBack->candidates.size() == 1) << *line;
        // Comparing bits allows no tolerance and also tells 0.0 from -0.0, which == does not.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(readBack->candidates[0].confidence),
                  std::bit_cast<std::uint64_t>(confidence))
            << *line;
    }
    // The float nearest 0.3 is written with the digits of its double value, not as the float's short form.
    EXPECT_EQ(encodeResponse(responseWith({{"12:34", static_cast<double>(0.3F)}})),
              R"({"candidates":[{"text":"12:34","confidence":0.30000001192092896}]})");
}

TEST(ResponseEncoding, WritesNothingForAResponseThatCannotBeEncoded) {
    // The good candidate before the NaN shows that a failure withholds the whole line and leaves
    // no partial one.
    const std::vector<std::pair<const char*, ClockResponse>> cases = {
        {"NaN", responseWith({{"12:34", std::nan("")}})},
        {"infinity", responseWith({{"12:34", std::numeric_limits<double>::infinity()}})},
        {"negative infinity", responseWith({{"12:34", -std::numeric_limits<double>::infinity()}})},
        {"NaN after a good candidate", responseWith({{"12:34", 0.5}, {"1:00", std::nan("")}})},
        {"text that is not UTF-8", responseWith({{"12:3\xFF", 0.5}})},
    };
    for (const auto& [what, response] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(encodeResponse(response).has_value());
        EXPECT_EQ(written(response), "");
    }
}

}  // namespace
}  // namespace trr
