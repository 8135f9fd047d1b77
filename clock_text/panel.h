#pragma once

// Choosing among the readings that several clock-text networks give of one line. Networks trained from
// other seeds or recipes fail on different lines (a faint sign, a digit in grain), and each is most often
// unsure where it fails; the reading that is most confidently a clock time is most often the right one.

#include <cstddef>
#include <span>

#include "clock_text/clock_time_tests.h"
#include "clock_text/line_reading.h"

namespace trr::clock_text {

/// At least this confident in each clock time it reads, the first network's reading of a line stands (see
/// settlesTheLine).
inline constexpr float kSureClockTimeConfidence = 0.9F;

/// Whether the first network's reading of a line settles it, so that the other networks need not read the
/// line, which would cost time and rarely read it otherwise: when it reads no colon (every clock time has
/// one; a line in which the first network sees none is words, an icon or grain), or when it holds an item
/// of `hasClockTimeForm` and reads each such item with at least kSureClockTimeConfidence.
[[nodiscard]] bool settlesTheLine(const LineReading& firstReading, TextTest hasClockTimeForm);

/// The index of the reading whose items of `hasClockTimeForm` have the highest summed confidence; of equal
/// ones the first, so 0 when no reading holds a clock time (and when `readings` is empty).
[[nodiscard]] std::size_t mostConfidentClockReading(std::span<const LineReading> readings, TextTest hasClockTimeForm);

}  // namespace trr::clock_text
