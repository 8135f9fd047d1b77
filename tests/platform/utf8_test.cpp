#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trr::platform {
namespace {

constexpr const char* kR = "\xEF\xBF\xBD";  // U+FFFD

std::string replacements(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += kR;
    }
    return text;
}

struct RepairCase {
    const char* what;
    std::string bytes;
    std::string repaired;
};

TEST(Utf8Repair, ReplacesEachMaximalIllFormedSubsequenceByOneReplacementCharacter) {
    const std::vector<RepairCase> cases = {
        // Well-formed text comes back unchanged, at every sequence length and at the edges of the ranges.
        {"ASCII", "{\"png\":\"QUJD\"}", "{\"png\":\"QUJD\"}"},
        {"two to four bytes", "\xC3\xA9\xE6\x97\xB6\xF0\x9F\x98\x80", "\xC3\xA9\xE6\x97\xB6\xF0\x9F\x98\x80"},
        {"U+0080 and U+07FF", "\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF"},
        {"U+0800, U+D7FF, U+E000", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"},
        {"U+10000 and U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"U+FFFD itself", kR, kR},
        // Continuation bytes without a lead: one each.
        {"lone continuation byte", "a\x80z", std::string("a") + kR + "z"},
        {"two lone continuation bytes", "\x80\xBF", replacements(2)},
        // A truncated sequence is one maximal subpart: one replacement however much of it is there.
        {"truncated two-byte sequence at the end", "a\xC3", std::string("a") + kR},
        {"truncated three-byte sequence", "\xE6\x97z", std::string(kR) + "z"},
        {"truncated four-byte sequence", "\xF0\x9F\x98z", std::string(kR) + "z"},
        {"truncated four-byte sequence at the end", "\xF0\x9F\x98", kR},
        {"truncated sequence before a lead byte", "\xE6\x97\xC3\xA9", std::string(kR) + "\xC3\xA9"},
        {"two truncated sequences in a row", "\xE6\x97\xE6\x97", replacements(2)},
        // Overlong forms: the lead is never the start of a well-formed sequence, so every byte is replaced.
        {"overlong slash, C0 AF", "\xC0\xAF", replacements(2)},
        {"overlong C1 BF", "\xC1\xBF", replacements(2)},
        {"overlong three-byte E0 80 AF", "\xE0\x80\xAF", replacements(3)},
        {"overlong three-byte E0 9F BF", "\xE0\x9F\xBF", replacements(3)},
        {"overlong four-byte F0 80 80 AF", "\xF0\x80\x80\xAF", replacements(4)},
        {"overlong four-byte F0 8F BF BF", "\xF0\x8F\xBF\xBF", replacements(4)},
        // Surrogates encoded directly.
        {"high surrogate ED A0 80", "\xED\xA0\x80", replacements(3)},
        {"low surrogate ED BF BF", "\xED\xBF\xBF", replacements(3)},
        {"surrogate pair as two sequences", "\xED\xA0\xBD\xED\xB8\x80", replacements(6)},
        // Above U+10FFFF, and bytes that never occur in UTF-8.
        {"U+110000, F4 90 80 80", "\xF4\x90\x80\x80", replacements(4)},
        {"lead F5", "\xF5\x80\x80\x80", replacements(4)},
        {"five-byte form", "\xF8\x88\x80\x80\x80", replacements(5)},
        {"FE and FF", "\xFE\xFF", replacements(2)},
        // The example of the Unicode standard's recommended practice (61 F1 80 80 E1 80 C2 62 80 63 80 BF 64).
        {"Unicode's example",
         "a\xF1\x80\x80\xE1\x80\xC2"
         "b\x80"
         "c\x80\xBF"
         "d",
         std::string("a") + replacements(3) + "b" + kR + "c" + replacements(2) + "d"},
        // Decoding resumes right after the replaced bytes.
        {"well-formed text around", "{\"a\":\"\xFF\xC3\xA9\"}", std::string("{\"a\":\"") + kR + "\xC3\xA9\"}"},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string repaired = repairUtf8(c.bytes);
        EXPECT_EQ(repaired, c.repaired);
        EXPECT_TRUE(isValidUtf8(repaired));
        // The vectorised validator and the repair must agree on what is well-formed.
        EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.repaired);
    }
}

TEST(Utf8Repair, RepairsInvalidBytesFarIntoALongLine) {
    std::string line(100'000, 'a');
    line[99'000] = '\xC3';  // truncated: the next byte is ASCII
    std::string expected = line.substr(0, 99'000) + kR + line.substr(99'001);
    EXPECT_EQ(repairUtf8(line), expected);
}

TEST(Utf8Codec, DecodesAndEncodesEveryLength) {
    const std::u32string codePoints = {U'a', U'\u00E9', U'\u2212', U'\uFF2F', U'\U0001F600', U'\U0010FFFF'};
    const std::string utf8 = "a\xC3\xA9\xE2\x88\x92\xEF\xBC\xAF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
    EXPECT_EQ(encodeUtf8(codePoints), utf8);
    EXPECT_EQ(decodeUtf8(utf8), codePoints);
}

}  // namespace
}  // namespace trr::platform
