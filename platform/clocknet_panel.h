#pragma once

// Choosing among the readings that several clock-text networks give of one line. Networks trained from
// other seeds or recipes fail on different lines (a faint sign, a digit in grain), and each is most often
// unsure where it fails; the reading that is most confidently a clock time is most often the right one.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text_recognizer.h"

namespace trr::platform {

/// A line's items as one network reads them, left to right.
using LineReading = std::vector<RecognizedText>;

/// At least this confident in each clock time it reads, the first network's reading of a line stands (see
/// settlesTheLine).
inline constexpr float kSureClockTimeConfidence = 0.9F;

/// Whether `text`, without the blanks at its ends, has the whole form of a clock time as the worker reports
/// it: an optional sign (hyphen-minus, U+2212 or U+2013), one to three digits or letters O (plain or
/// fullwidth), a colon, two digits, and optionally a full stop or comma with one to three digits.
[[nodiscard]] bool hasClockTimeForm(std::string_view text);

/// Whether the first network's reading of a line settles it, so that the other networks need not read the
/// line, which would cost time and rarely read it otherwise: when it reads no colon (every clock time has
/// one; a line in which the first network sees none is words, an icon or grain), or when it holds a clock
/// time and reads each of its clock times with at least kSureClockTimeConfidence.
[[nodiscard]] bool settlesTheLine(const LineReading& firstReading);

/// The index of the reading whose items of clock-time form have the highest summed confidence; of equal
/// ones the first, so 0 when no reading holds a clock time (and when `readings` is empty).
[[nodiscard]] std::size_t mostConfidentClockReading(std::span<const LineReading> readings);

}  // namespace trr::platform
