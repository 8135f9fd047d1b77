#include "clock_reading/clock_time_filter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "clock_reading/clock_time_filter_detail.h"
#include "clock_reading/clock_time_form.h"
#include "platform/utf8.h"

namespace trr {
namespace {

/// The whitespace and newline code points that trimming removes: categories Zs, Zl and Zp, U+0009 to
/// U+000D and U+0085. Nothing else (not U+001C to U+001F, not U+FEFF).
constexpr std::array<char32_t, 25> kTrimCodePoints = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool isTrimmed(char32_t c) {
    return std::find(kTrimCodePoints.begin(), kTrimCodePoints.end(), c) != kTrimCodePoints.end();
}

}  // namespace

namespace detail {

std::u32string_view trimWhitespaceAndNewlines(std::u32string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace detail

std::optional<ClockCandidate> clockCandidateFromReading(const TextReading& reading) {
    // Readings come from the recognizer; a text that is not UTF-8 cannot be a clock time.
    if (!platform::isValidUtf8(reading.text)) {
        return std::nullopt;
    }
    const std::u32string codePoints = platform::decodeUtf8(reading.text);
    const std::u32string_view trimmed = detail::trimWhitespaceAndNewlines(codePoints);
    if (!hasClockTimeForm(trimmed)) {
        return std::nullopt;
    }
    return ClockCandidate{platform::encodeUtf8(trimmed), static_cast<double>(reading.confidence)};
}

bool textHasClockTimeForm(std::string_view text) {
    return platform::isValidUtf8(text) &&
           hasClockTimeForm(detail::trimWhitespaceAndNewlines(platform::decodeUtf8(text)));
}

bool textHoldsColonBetweenDigits(std::string_view text) {
    return platform::isValidUtf8(text) &&
           holdsColonBetweenDigits(detail::trimWhitespaceAndNewlines(platform::decodeUtf8(text)));
}

}  // namespace trr
