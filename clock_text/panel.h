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

/// What the panel keeps of a line that the first network did not settle.
struct PanelChoice {
    std::size_t kept = 0;  ///< the index of the reading kept
    LineReading reading;   ///< that reading, without the clock times that the other readings outweigh
};

/// The reading of `readings` (one a network) whose items of `hasClockTimeForm` have the highest summed
/// confidence (of equal ones the first, so 0 when no reading holds a clock time), without each of its clock
/// times that the others gainsay: where the confidence of the other readings' likeliest clock times that
/// the kept reading does not hold (one a reading) sums to at least that of the clock time, with the
/// confidence of each other reading that holds it too (signs aside). The networks, trained apart, mostly
/// agree where one is right, and a line that they read as three different clock times is most often one of
/// which none is sure: a digit in grain or in a font that training never drew.
[[nodiscard]] PanelChoice panelReading(std::span<const LineReading> readings, TextTest hasClockTimeForm);

}  // namespace trr::clock_text
