/*
 * Checks the path from a recognizer's UTF-8 reading and float confidence to an optional clock-time
 * candidate, and the form tests that work on the same text. Two tests walk the shared case table,
 * one through the whole filter and one through the form functions, so a changed row affects both.
 * The others build readings around single code points, confidences and malformed bytes, where the
 * table is too coarse. A reading that is turned down shows up as an empty optional, so tests check
 * for a value before they look into it.
 */
#include "clock_reading/clock_time_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "clock_reading/clock_time_filter_detail.h"
#include "clock_reading/clock_time_form.h"
#include "tests/clock_reading/clock_time_filter_cases.h"

namespace trr {
namespace {

using testing::describe;
using testing::FilterCase;
using testing::kFilterCases;
using testing::utf8;

TEST(ClockTimeFilter, AcceptsExactlyTheClockTimeForms) {
    for (const FilterCase& row : kFilterCases) {
        SCOPED_TRACE(describe(row.reading));
        const auto candidate = clockCandidateFromReading(TextReading{utf8(row.reading), 0.75F});
        // A mismatch ends the whole test here, so later rows go unjudged until this one agrees.
        ASSERT_EQ(candidate.has_value(), row.accepted);
        if (candidate) {
            EXPECT_EQ(candidate->text, utf8(row.text));
            // 0.75 is exact in binary, so the float and the double literal compare equal without a
            // tolerance.
            EXPECT_EQ(candidate->confidence, 0.75);
        }
    }
}

// The form and its relaxation, over code points and over UTF-8 as the clock-text recognizer is given them.
TEST(ClockTimeForm, TheFormAndItsRelaxationJudgeEachReadingAsListed) {
    for (const FilterCase& row : kFilterCases) {
        SCOPED_TRACE(describe(row.reading));
        const std::u32string_view trimmed = detail::trimWhitespaceAndNewlines(row.reading);
        EXPECT_EQ(hasClockTimeForm(trimmed), row.accepted);
        // The relaxation is wider than the form: "12:345" fails the form but holds the colon. The
        // letter O counts to the left of the colon ("O:00") but not to the right ("1:O5").
        EXPECT_EQ(holdsColonBetweenDigits(trimmed), row.holdsColon);
        // The UTF-8 variants get the untrimmed reading, so they must trim for themselves: "  12:34
        // " has to pass here too.
        EXPECT_EQ(textHasClockTimeForm(utf8(row.reading)), row.accepted);
        EXPECT_EQ(textHoldsColonBetweenDigits(utf8(row.reading)), row.holdsColon);
    }
}

// The 25 code points of categories Zs, Zl and Zp plus U+0009 to U+000D and U+0085.
constexpr std::array<char32_t, 25> kWhitespaceAndNewlines = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

TEST(ClockTimeFilter, TrimsEachWhitespaceAndNewlineCodePointAtEitherEnd) {
    for (const char32_t c : kWhitespaceAndNewlines) {
        const std::u32string blank(1, c);
        SCOPED_TRACE(describe(blank));
        for (const std::u32string& reading : {blank + U"12:34", U"12:34" + blank, blank + blank + U"1:02" + blank}) {
            const auto candidate = clockCandidateFromReading(TextReading{utf8(reading), 0.5F});
            ASSERT_TRUE(candidate.has_value()) << describe(reading);
            // The third reading holds "1:02" instead of "12:34", so the search tells which text to
            // expect.
            EXPECT_EQ(candidate->text, reading.find(U"12:34") != std::u32string::npos ? "12:34" : "1:02");
        }
        // Trimming stops at the ends: the same code point inside the text stays and breaks the form.
        EXPECT_FALSE(clockCandidateFromReading(TextReading{utf8(U"12:" + blank + U"34"), 0.5F}));
        // Cutting the text at the first blank would leave "12:34" and wrongly accept this one.
        EXPECT_FALSE(clockCandidateFromReading(TextReading{utf8(U"12:34" + blank + U"5"), 0.5F}));
    }
}

TEST(ClockTimeFilter, LeavesNeighboursOfTheTrimmedSetInPlace) {
    // Other controls, format characters and former or would-be spaces are not trimmed.
    constexpr std::array<char32_t, 14> kNotTrimmed = {0x0000, 0x0008, 0x000E, 0x001C, 0x001D, 0x001E, 0x001F,
                                                      0x0084, 0x0086, 0x180E, 0x200B, 0x200D, 0x2060, 0xFEFF};
    for (const char32_t c : kNotTrimmed) {
        // The count constructor keeps U+0000 as a real one-character string; a null-terminated
        // literal would come out empty.
        const std::u32string other(1, c);
        SCOPED_TRACE(describe(other));
        EXPECT_FALSE(clockCandidateFromReading(TextReading{utf8(other + U"12:34"), 0.5F}));
        EXPECT_FALSE(clockCandidateFromReading(TextReading{utf8(U"12:34" + other), 0.5F}));
        // Trimming takes the outer blank, then stops at the other character, which also shields
        // the blank behind it.
        EXPECT_FALSE(clockCandidateFromReading(TextReading{utf8(U" " + other + U" 12:34"), 0.5F}));
    }
}

TEST(ClockTimeFilter, WidensTheConfidenceExactlyWhateverItsValue) {
    constexpr float kNearestToPointThree = 0.3F;
    for (const float confidence : {0.5F, kNearestToPointThree, 0.0F, 1.0F, 1e-7F}) {
        SCOPED_TRACE(confidence);
        const auto candidate = clockCandidateFromReading(TextReading{"12:34", confidence});
        ASSERT_TRUE(candidate.has_value());
        // Every float value has an exact double, so strict equality holds even for 0.3F and 1e-7F.
        EXPECT_EQ(candidate->confidence, static_cast<double>(confidence));
    }
    const auto candidate = clockCandidateFromReading(TextReading{"12:34", kNearestToPointThree});
    ASSERT_TRUE(candidate.has_value());
    EXPECT_EQ(candidate->confidence, 0.30000001192092896);
    // A detour through short decimal text would give 0.3 and be caught here.
    EXPECT_NE(candidate->confidence, 0.3);
}

TEST(ClockTimeFilter, DropsANonMatchingReadingWhateverItsConfidence) {
    EXPECT_FALSE(clockCandidateFromReading(TextReading{"12:34 PM", 1.0F}));
    EXPECT_FALSE(clockCandidateFromReading(TextReading{"Score", 1.0F}));
}

TEST(ClockTimeFilter, JudgesEveryReadingByItself) {
    const TextReading reading{" 12:34", 0.9F};
    const auto first = clockCandidateFromReading(reading);
    const auto second = clockCandidateFromReading(reading);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->text, "12:34");
}

TEST(ClockTimeFilter, DropsAReadingThatIsNotUtf8) {
    EXPECT_FALSE(clockCandidateFromReading(TextReading{"12:34\xFF", 0.9F}));
    // A lax decoder would turn C0 BA into 0x3A, the colon, and accept "1:02". The literal is split
    // because a hex escape would otherwise swallow the digits "02".
    EXPECT_FALSE(
        clockCandidateFromReading(TextReading{"1\xC0\xBA"
                                              "02",
                                              0.9F}));  // an overlong colon
}

}  // namespace
}  // namespace trr
