// Cross-checks the filter's own code-point matcher and trimming against ICU: its regular-expression engine
// given kClockTimePattern unchanged, searching UTF-16 text, and its Unicode character data.

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "clock_reading/clock_time_filter.h"
#include "clock_reading/clock_time_filter_detail.h"
#include "clock_reading/clock_time_form.h"
#include "tests/clock_reading/clock_time_filter_cases.h"

namespace trr {
namespace {

using testing::describe;

/// kClockTimePattern compiled by ICU with no flags: case-sensitive, "^" and "$" at the ends of the whole
/// text, as the platform's regular-expression search reads it.
class IcuClockPattern {
public:
    IcuClockPattern() {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(
            icu::StringPiece(kClockTimePattern.data(), static_cast<int32_t>(kClockTimePattern.size())));
        pattern_.reset(icu::RegexPattern::compile(pattern, 0, status));
        if (U_FAILURE(status)) {
            pattern_.reset();
        }
    }

    [[nodiscard]] bool compiled() const { return pattern_ != nullptr; }

    /// Whether a search of the whole of `text` finds a match; the range is not used.
    [[nodiscard]] bool finds(std::u32string_view text) const {
        const std::vector<UChar32> codePoints(text.begin(), text.end());
        const icu::UnicodeString utf16 =
            icu::UnicodeString::fromUTF32(codePoints.data(), static_cast<int32_t>(codePoints.size()));
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(utf16, status));
        if (U_FAILURE(status)) {
            return false;
        }
        const bool found = matcher->find(status) != 0;
        return found && U_SUCCESS(status);
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

/// Whether both judge the trimmed form of `reading` alike; adds a failure naming it when they do not.
::testing::AssertionResult agree(const IcuClockPattern& icu, std::u32string_view reading) {
    const std::u32string_view trimmed = detail::trimWhitespaceAndNewlines(reading);
    const bool ours = hasClockTimeForm(trimmed);
    if (ours == icu.finds(trimmed)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << describe(trimmed) << ": our matcher says " << ours << ", ICU " << !ours;
}

TEST(ClockPatternCrossCheck, AgreesWithIcuOverTheFilterCases) {
    const IcuClockPattern icu;
    ASSERT_TRUE(icu.compiled());
    for (const testing::FilterCase& row : testing::kFilterCases) {
        EXPECT_TRUE(agree(icu, row.reading));
        EXPECT_EQ(icu.finds(detail::trimWhitespaceAndNewlines(row.reading)), row.accepted) << describe(row.reading);
    }
}

// Code points the pattern names, their look-alikes, blanks, and a few that stand for "anything else".
constexpr std::array<char32_t, 34> kAlphabet = {
    U'0',      U'1',      U'5',      U'9',      U'O',      U'\uFF2F',     U'o',      U'\uFF4F', U'-',
    U'\u2212', U'\u2013', U'\u2014', U'\u2010', U'+',      U':',          U'\uFF1A', U'.',      U',',
    U';',      U' ',      U'\n',     U'\r',     U'\u00A0', U'\u2028',     U'\uFF10', U'\uFF11', U'\u0663',
    U'\u0301', U'\uFEFF', U'a',      U'P',      U'M',      U'\U0001F552', U'/',
};

/// Random texts of 0 to 12 code points; half of them are clock times with a few random edits, so that
/// texts near the border of the form are well represented.
class TextGenerator {
public:
    explicit TextGenerator(unsigned seed) : random_(seed) {}

    std::u32string next() {
        std::u32string text = pick(2) == 0 ? randomText() : editedClockTime();
        if (text.size() > 12) {
            text.resize(12);
        }
        return text;
    }

private:
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }

    char32_t anyCharacter() { return kAlphabet[pick(kAlphabet.size())]; }

    char32_t digit() { return static_cast<char32_t>(U'0' + pick(10)); }

    std::u32string randomText() {
        std::u32string text;
        const std::size_t length = pick(13);
        for (std::size_t i = 0; i < length; ++i) {
            text += anyCharacter();
        }
        return text;
    }

    std::u32string editedClockTime() {
        static constexpr std::array<char32_t, 3> kSigns = {U'-', U'\u2212', U'\u2013'};
        static constexpr std::array<char32_t, 12> kLead = {U'0', U'1', U'2', U'3', U'4', U'5',
                                                           U'6', U'7', U'8', U'9', U'O', U'\uFF2F'};
        std::u32string text;
        if (pick(3) == 0) {
            text += kSigns[pick(kSigns.size())];
        }
        for (std::size_t i = 0, count = 1 + pick(3); i < count; ++i) {
            text += kLead[pick(kLead.size())];
        }
        text += U':';
        text += digit();
        text += digit();
        if (pick(2) == 0) {
            text += pick(2) == 0 ? U'.' : U',';
            for (std::size_t i = 0, count = 1 + pick(3); i < count; ++i) {
                text += digit();
            }
        }
        for (std::size_t edits = pick(3); edits > 0; --edits) {
            const std::size_t at = pick(text.size() + 1);
            switch (pick(3)) {
                case 0:
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), anyCharacter());
                    break;
                case 1:
                    if (at < text.size()) {
                        text.erase(at, 1);
                    }
                    break;
                default:
                    if (at < text.size()) {
                        text[at] = anyCharacter();
                    }
                    break;
            }
        }
        return text;
    }

    std::mt19937 random_;
};

TEST(ClockPatternCrossCheck, AgreesWithIcuOverGeneratedTexts) {
    const IcuClockPattern icu;
    ASSERT_TRUE(icu.compiled());
    TextGenerator generator(20261218);
    std::size_t accepted = 0;
    std::size_t disagreements = 0;
    constexpr std::size_t kTexts = 300'000;
    for (std::size_t i = 0; i < kTexts; ++i) {
        const std::u32string text = generator.next();
        const ::testing::AssertionResult same = agree(icu, text);
        if (!same && ++disagreements <= 20) {
            ADD_FAILURE() << same.message();
        }
        accepted += hasClockTimeForm(detail::trimWhitespaceAndNewlines(text)) ? 1 : 0;
    }
    EXPECT_EQ(disagreements, 0U);
    // The generator must reach both sides of the border, or the comparison says little.
    EXPECT_GT(accepted, kTexts / 10);
    EXPECT_LT(accepted, kTexts / 2);
}

TEST(ClockPatternCrossCheck, AgreesWithIcuOverEveryShortTextOfTheKeyCharacters) {
    const IcuClockPattern icu;
    ASSERT_TRUE(icu.compiled());
    // Every text of up to 6 of these: all short arrangements of sign, lead, colon, digits and separator.
    constexpr std::array<char32_t, 8> kKeys = {U'0', U'O', U'o', U'-', U'\u2014', U':', U'.', U' '};
    std::size_t disagreements = 0;
    std::vector<std::size_t> indices;
    for (std::size_t length = 0; length <= 6; ++length) {
        indices.assign(length, 0);
        while (true) {
            std::u32string text;
            for (const std::size_t index : indices) {
                text += kKeys[index];
            }
            const ::testing::AssertionResult same = agree(icu, text);
            if (!same && ++disagreements <= 20) {
                ADD_FAILURE() << same.message();
            }
            std::size_t position = 0;
            while (position < length && ++indices[position] == kKeys.size()) {
                indices[position++] = 0;
            }
            if (position == length) {
                break;
            }
        }
    }
    EXPECT_EQ(disagreements, 0U);
}

TEST(ClockPatternCrossCheck, TrimsExactlyTheUnicodeSeparatorsAndTheNewlineControls) {
    // Categories Zs, Zl and Zp in ICU's Unicode data, plus U+0009 to U+000D and U+0085.
    std::size_t trimmedCount = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
        const bool separator = category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR ||
                               category == U_PARAGRAPH_SEPARATOR || (c >= 0x09 && c <= 0x0D) || c == 0x85;
        const std::u32string text{U'1', c, U'2'};
        const bool trimmedAlone = detail::trimWhitespaceAndNewlines(std::u32string_view(text).substr(1, 1)).empty();
        ASSERT_EQ(trimmedAlone, separator) << describe(text.substr(1, 1));
        // Between other characters nothing is trimmed.
        ASSERT_EQ(detail::trimWhitespaceAndNewlines(text), text) << describe(text.substr(1, 1));
        trimmedCount += trimmedAlone ? 1 : 0;
    }
    EXPECT_EQ(trimmedCount, 25U);
}

}  // namespace
}  // namespace trr
