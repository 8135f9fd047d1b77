#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clock_reading/text_reading.h"

namespace trr {

/// One accepted reading: the trimmed text, otherwise unchanged, and the confidence widened exactly.
struct ClockCandidate {
    std::string text;
    double confidence = 0;

    bool operator==(const ClockCandidate&) const = default;
};

/// The clock-time form that an accepted text has, whole (hasClockTimeForm in clock_time_form.h): an optional sign
/// (hyphen-minus, U+2212 or U+2013), one to three of the digits, O or U+FF2F, a colon, two digits, and an optional
/// fraction of one to three digits after a full stop or comma. Written in ICU regular-expression syntax, UTF-8.
inline constexpr std::string_view kClockTimePattern = "^[-\u2212\u2013]?[0-9\uFF2FO]{1,3}:[0-9]{2}([.,][0-9]{1,3})?$";

/// Trims the reading's text of the whitespace and newline code points at both ends and returns a candidate
/// when what remains has the clock-time form; nullopt otherwise. The confidence plays no part. Never fails.
std::optional<ClockCandidate> clockCandidateFromReading(const TextReading& reading);

/// Whether `text` (UTF-8), trimmed as clockCandidateFromReading trims it, has the clock-time form: exactly
/// the texts whose readings it accepts. False for a text that is not UTF-8.
bool textHasClockTimeForm(std::string_view text);

/// Whether `text` (UTF-8), trimmed so, holds the relaxation of the form (holdsColonBetweenDigits in
/// clock_time_form.h). False for a text that is not UTF-8.
bool textHoldsColonBetweenDigits(std::string_view text);

}  // namespace trr
