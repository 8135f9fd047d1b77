#pragma once

// Choosing among the readings that several clock-text networks give of one line. Networks trained from
// other seeds or recipes fail on different lines (a faint sign, a digit in grain), and each is most often
// unsure where it fails; the reading that is most confidently a clock time is most often the right one.

#include <cstddef>
#include <span>

#include "clock_text/clock_time_tests.h"
#include "clock_text/line_reading.h"

namespace trr::clock_text {

/// At least this confident in each clock time it reads, the first network's reading of a line stands alone;
/// at least kFairlySureClockTimeConfidence, it stands when the second network reads the same clock times
/// (see firstReadingNeeds). A first network that reads 0.9 to 0.99 may have lost a narrow digit ("7:38"
/// of "27:38", "56:47.6" of "56:47.16") that the other two read, surer together.
inline constexpr float kSureClockTimeConfidence = 0.99F;
inline constexpr float kFairlySureClockTimeConfidence = 0.9F;

/// A clock time that no other network reads, nor reads as another clock time, stands from this confidence,
/// and so does one that another network reads as other digits, however many read it alike: below it such a
/// reading is a guess (of the clock times the dev parts' pictures are read with, none below it is right).
inline constexpr float kLeastLoneClockTimeConfidence = 1.0F / 3.0F;
/// How many times the others' clock times gainsaying one it must outweigh (see panelReading).
inline constexpr float kOutweighingFactor = 1.5F;

/// How many of the panel's networks must read a line after the first one has read it.
enum class ReadersNeeded {
    none,    ///< the first reading settles the line
    second,  ///< the first reading stands if the second reads the same clock times (readsTheSameClockTimes)
    all,     ///< every network reads the line, and panelReading chooses
};

/// What the first network's reading of a line leaves to the others, which would cost time and rarely read
/// the line otherwise: none when it reads no colon (every clock time has one; a line in which the first
/// network sees none is words, an icon or grain), or no item of `hasClockTimeForm` and each colon far from a
/// clock time (among no digits, in a time of day with seconds, or after a clock time and a space before no
/// digit), or when it holds items of `hasClockTimeForm` and reads each with at least
/// kSureClockTimeConfidence; the second when it reads each with at least kFairlySureClockTimeConfidence;
/// all otherwise.
[[nodiscard]] ReadersNeeded firstReadingNeeds(const LineReading& firstReading, TextTest hasClockTimeForm);

/// Whether `a` and `b` hold the same items of `hasClockTimeForm`, in the same order, with the same texts.
[[nodiscard]] bool readsTheSameClockTimes(const LineReading& a, const LineReading& b, TextTest hasClockTimeForm);

/// What the panel keeps of a line that the first network did not settle.
struct PanelChoice {
    std::size_t kept = 0;  ///< the index of the reading kept
    LineReading reading;   ///< that reading, without the clock times that the other readings outweigh
};

/// Whether `text` reads a clock time's digits with more that keeps them from being one, read whole: a time
/// of day with seconds ("20:48:24"), or a clock time of `hasClockTimeForm` and glyphs apart after it that
/// hold no digit or colon ("12:34 PM").
[[nodiscard]] bool readsMoreThanAClockTime(std::string_view text, TextTest hasClockTimeForm);

/// The reading of `readings` (one a network) to keep, without its clock times (items of `hasClockTimeForm`)
/// that the others gainsay. A clock time is gainsaid when another reading holds it with one digit more, the
/// rest alike (a digit that its own network passed over: on the dev parts the longer was right 28 times of 29),
/// and such a shorter one gainsays nothing; otherwise when the other readings' likeliest clock times that its
/// own reading does not hold (one a reading) sum to at least its confidence together with that of each other
/// reading that holds it too (signs aside); when no other reading holds it and some of those clock times read
/// other digits, when they sum to at least 1/kOutweighingFactor of its confidence; and when its confidence is
/// below kLeastLoneClockTimeConfidence where some of those clock times read other digits, or where no other
/// reading holds it nor reads another clock time (of a panel of more than one reading). The reading kept is the
/// one whose clock times that stand have the highest summed confidence; of equal ones the first, so 0 when none
/// has one. The networks, trained apart, mostly agree where one is right: a line read as three different clock
/// times is most often one of which none is sure (a digit in grain, or in a font that training never drew), and
/// a digit that one network lost is most often read by both others.
[[nodiscard]] PanelChoice panelReading(std::span<const LineReading> readings, TextTest hasClockTimeForm);

}  // namespace trr::clock_text
