// The clock-time filter on any UTF-8 text: the hand-written code-point matcher against ICU's regular
// expressions over the same pattern, and the trimming set against ICU's character categories.

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "clock_reading/clock_time_filter.h"
#include "clock_reading/clock_time_filter_detail.h"
#include "clock_reading/clock_time_form.h"
#include "fuzz/fuzz_support.h"
#include "platform/utf8.h"

namespace {

// Compiles the pattern on the first call and keeps it for the life of the process.
// LLVMFuzzerInitialize makes that first call, so a pattern that ICU rejects aborts before any
// input runs and no input pays for the compilation.
const icu::RegexPattern& clockTimeRegex() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        const std::string text(trr::kClockTimePattern);
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(text), 0, parseError, status));
        if (U_FAILURE(status) != 0) {
            std::abort();
        }
        return compiled;
    }();
    return *pattern;
}

/// The whitespace-and-newline set by its definition: the separators (Zs, Zl, Zp), U+0009 to U+000D, U+0085.
bool isWhitespaceOrNewline(char32_t c) {
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    // The tab, the line breaks and U+0085 have the control category in ICU, not a separator one,
    // so they need the explicit ranges.
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
           (c >= 0x09 && c <= 0x0D) || c == 0x85;
}

// Drops one code point at a time from each end. The result is a view into the caller's text, and
// text made only of whitespace ends up empty.
std::u32string_view trimmedByDefinition(std::u32string_view text) {
    while (!text.empty() && isWhitespaceOrNewline(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isWhitespaceOrNewline(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

[[noreturn]] void fail(const char* what) {
    (void)std::fprintf(stderr, "clock-time filter disagrees: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    trr::fuzzing::keepSanitizerReportsVisible();
    (void)clockTimeRegex();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Repaired first, so that the reference and the filter start from the same valid text.
    // `codePoints` must outlive `trimmed`, which is compared and converted further down.
    const std::string text = trr::platform::repairUtf8({reinterpret_cast<const char*>(data), size});
    const std::u32string codePoints = trr::platform::decodeUtf8(text);
    const std::u32string_view trimmed = trr::detail::trimWhitespaceAndNewlines(codePoints);
    if (trimmed != trimmedByDefinition(codePoints)) {
        fail("trimming");
    }

    const icu::UnicodeString utf16 = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(trimmed.data()),
                                                                   static_cast<int32_t>(trimmed.size()));
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to `utf16` without copying it, so the string has to stay alive and
    // unchanged while the matcher is used.
    const std::unique_ptr<icu::RegexMatcher> matcher(clockTimeRegex().matcher(utf16, status));
    if (U_FAILURE(status) != 0) {
        std::abort();
    }
    // find() accepts a match anywhere in the text, so any anchoring has to come from the pattern
    // itself. An error during matching counts as no match.
    const bool regexMatches = matcher->find(status) != 0 && U_SUCCESS(status) != 0;
    if (regexMatches != trr::hasClockTimeForm(trimmed)) {
        fail("the matcher and the regular expression");
    }

    // The filter itself: kept exactly when the trimmed text matches, and then that text, unchanged.
    const auto candidate = trr::clockCandidateFromReading({text, 0.25F});
    // The filter was given the untrimmed text, so this also checks that it trims. A confidence of
    // 0.25 is exact in binary, which makes the exact comparison sound.
    if (candidate.has_value() != regexMatches ||
        (candidate && (candidate->text != trr::platform::encodeUtf8(trimmed) || candidate->confidence != 0.25))) {
        fail("the filter's decision or its text");
    }
    return 0;
}
