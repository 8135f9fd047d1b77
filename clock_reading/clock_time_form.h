#pragma once

// The clock-time form, written once: the filter reports what has it, and the clock-text recognizer is
// given it (and the relaxation beside it) to judge what it reads. Over code points, untrimmed: callers trim.

#include <string_view>

namespace trr {

/// Whether `text` has the clock-time form whole: an optional sign (hyphen-minus, U+2212 or U+2013), one to
/// three of the digits, O or U+FF2F, a colon, two digits, and an optional fraction of one to three digits
/// after a full stop or comma (kClockTimePattern in clock_time_filter.h).
bool hasClockTimeForm(std::u32string_view text);

/// The relaxation of the form: whether `text` is in one piece (no blank, semicolon or U+FFFD in it) and
/// holds a colon between a digit, O or U+FF2F before it and a digit after it, whatever else it holds. A
/// text of the clock-time form always has it; a clock time read with a glyph too many or too few
/// ("12:345", "-12:3") has it as well.
bool holdsColonBetweenDigits(std::u32string_view text);

}  // namespace trr
