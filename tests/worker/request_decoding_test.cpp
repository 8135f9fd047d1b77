#include "worker/request_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock_reading/request_failure.h"
#include "tests/worker/request_line_cases.h"

namespace trr {
namespace {

// Decodes to "ABC", FF FF BF, "A": a slash to escape, a plus, and both pads.
const std::string kBase64 = "QUJD//+/QQ==";
const std::vector<std::uint8_t> kBytes = {'A', 'B', 'C', 0xFF, 0xFF, 0xBF, 'A'};

TEST(PictureBytesFromRequestLine, RefusesEveryLineThatCarriesNoPictureBytes) {
    for (const auto& c : testing::refusedRequestLines(kBase64)) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(pictureBytesFromRequestLine(c.line), RequestFailure);
    }
}

TEST(PictureBytesFromRequestLine, ReadsThePngTextOfEveryValidForm) {
    for (const auto& c : testing::acceptedRequestLines(kBase64)) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(pictureBytesFromRequestLine(c.line), kBytes);
        } catch (const RequestFailure&) {
            ADD_FAILURE() << "refused";
        }
    }
}

TEST(PictureBytesFromRequestLine, DrawsTheLimitAtTheLineLengthWhateverThePictureSize) {
    // The largest picture that fits: its base64 text fills the line up to the last byte below the limit.
    const std::size_t base64Length = (kMaxRequestLineBytes - 1 - 10) / 4 * 4;
    const std::string base64(base64Length, 'A');
    const std::string fits = testing::requestLineOfSize(base64, kMaxRequestLineBytes - 1);
    EXPECT_EQ(pictureBytesFromRequestLine(fits).size(), base64Length / 4 * 3);
    // Four more letters are still valid base64, but the line has reached the limit.
    const std::string tooLarge = "{\"png\":\"" + base64 + "AAAA\"}";
    ASSERT_GE(tooLarge.size(), kMaxRequestLineBytes);
    EXPECT_THROW(pictureBytesFromRequestLine(tooLarge), RequestFailure);
}

TEST(DecodeRequestImage, RefusesBytesThatAreNoPicture) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"text", "{\"png\":\"aGVsbG8gd29ybGQ=\"}"},             // "hello world"
        {"PNG signature alone", "{\"png\":\"iVBORw0KGgo=\"}"},  // 89 50 4E 47 0D 0A 1A 0A
        {"PNG signature and a cut header", "{\"png\":\"iVBORw0KGgoAAAANSUhEUgAA\"}"},
        {"GIF signature alone", "{\"png\":\"R0lGODlh\"}"},    // GIF89a
        {"JPEG start of image alone", "{\"png\":\"/9j/\"}"},  // FF D8 FF
    };
    for (const auto& [what, line] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(decodeRequestImage(line), RequestFailure);
    }
}

}  // namespace
}  // namespace trr
