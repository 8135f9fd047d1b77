/*
 * Pins decodeBase64 to strict padded Base64: it returns the decoded bytes, or an empty optional
 * for text it refuses. Fixed pairs settle the alphabet and the padding, a round trip covers all
 * byte values, and a list of near misses must be refused.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/worker_process.h"

namespace trr::platform {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Base64Decoder, DecodesPaddedGroups) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // In "TWE=" the letters stand for 19, 22 and 4, or 010011 010110 000100: the first 16 bits are
    // 0x4D 0x61, "Ma", and the two left over are zero. The empty text must give an engaged
    // optional holding no bytes, which differs from a refusal.
    const std::vector<Case> cases = {
        {"", ""},  // no bytes at all; the caller decides whether that is a picture
        {"TWFu", "Man"},
        {"TWE=", "Ma"},  // one pad
        {"TQ==", "M"},   // two pads
        {"TWFuTWFu", "ManMan"},
        {"AAAA", std::string(3, '\0')},
        {"////", "\xFF\xFF\xFF"},
        {"+/+/", "\xFB\xFF\xBF"},
        {"QUJD//+/QQ==",
         "ABC\xFF\xFF\xBF"
         "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = decodeBase64(c.text);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, bytesOf(c.bytes));
    }
}

TEST(Base64Decoder, RoundTripsEveryByteValueAtEveryPaddingLength) {
    std::string allBytes;
    for (int value = 0; value < 256; ++value) {
        allBytes.push_back(static_cast<char>(value));
    }
    // 256, 257 and 258 bytes end in two pads, one pad and none; every letter of the alphabet occurs.
    for (const std::string& bytes : {allBytes, allBytes + "x", allBytes + "xy"}) {
        // An encoder and a decoder that shared a mistake would still agree here; the fixed pairs
        // of the test above rule that out.
        const auto decoded = decodeBase64(trr::testing::encodeBase64(bytes));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, bytesOf(bytes));
    }
}

TEST(Base64Decoder, RefusesEverythingOutsideStrictPaddedBase64) {
    // The texts are std::string so that the NUL case keeps its fourth byte; as a C string it would
    // shrink to three characters and merely repeat the missing pad. Several texts, such as the one
    // with four trailing blanks, have a length divisible by four, so a length check alone would
    // not refuse them.
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"TWE", "missing pad"},
        {"TQ", "both pads missing"},
        {"TQ=", "one of two pads missing"},
        {"T", "lone character"},
        {"T===", "three pads"},
        {"====", "pads only"},
        {"TQ==TWFu", "pad inside, then a group"},
        {"TW=u", "pad inside a group"},
        {"TQ=A", "data after a pad"},
        {"TWFu\n", "trailing LF"},
        {"TWFu\r\nTWFu", "CR LF between groups"},
        {"TWFu\nTWFu\nTWFu\nTWFu", "LF after each group, as MIME writes them"},
        {"TW Fu", "blank"},
        {"TWFu    ", "four trailing blanks"},
        {" TWFu", "leading blank"},
        {"TWFu\t", "tab"},
        {"data:image/png;base64,TWFu", "data-URL prefix"},
        {"TWF-", "URL-safe -"},
        {"TWF_", "URL-safe _"},
        {"TW\xC3\xA9", "non-ASCII letter"},
        {"\xEF\xBC\xB4\xEF\xBD\x97", "fullwidth letters"},
        {std::string("TWF\0", 4), "NUL"},
        {"TWFu.", "full stop"},
    };
    for (const auto& [text, what] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(decodeBase64(text).has_value());
    }
}

}  // namespace
}  // namespace trr::platform
