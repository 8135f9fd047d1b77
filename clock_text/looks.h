#pragma once

// The looks the recognizer takes at a picture: how its lines are found on each.

#include <array>
#include <vector>

#include "clock_text/grey_image.h"
#include "clock_text/line_finding.h"

namespace trr::clock_text {

/// How the lines of a picture are found on one look at it.
struct Look {
    InkSplit inkSplit;
    bool medianFiltered;  ///< found on medianOf3x3 of the picture; they are always read from the picture itself
};

/// The first look, and those taken in turn while no item of the looks before reads like a clock time: with
/// the grey split in three, for text lost in a background's grain (see InkSplit), and on the picture median
/// filtered, for segment digits whose glow or unlit segments join them into one piece or break them apart.
inline constexpr Look kFirstLook{InkSplit::TwoClasses, false};
inline constexpr std::array<Look, 2> kLaterLooks{Look{InkSplit::ThreeClasses, false}, Look{InkSplit::TwoClasses, true}};

/// Whether `grey` holds more than two grey levels. The split in three is for a background whose grain spreads
/// its grey to both sides of it; a picture of two levels (one bit a pixel) has no grain, and split in three it
/// is only cut by the mean around each pixel (see findTextLinesWithMarks), which makes no text of it.
bool holdsMoreThanTwoLevels(const GreyView& grey);

/// A later look replaces the first only when one of its items reads like a time with at least this
/// confidence: each look is one more chance for something that is no clock (a glyph glued to a clock, which
/// filtering may wipe away) to read as one, and such readings are unsure.
inline constexpr float kMinLaterLookConfidence = 0.9F;

/// `line`, found on a later look, widened over each line of the first look in the same row: one whose top
/// and bottom lie within kSameRowShare of its height of its own, and which reaches into it. A later look
/// finds less ink than the first where the ink is faint (the blurred edge of a glyph glued to a clock, split
/// in three classes) or thin (taken away by the median), and reading only what is left could make a clock of
/// what was none. Lines of the first look that stand higher or lower are grain, or text run together with
/// it, which is what the later look is for.
inline constexpr double kSameRowShare = 0.25;

/// A line of the first look that it is widened over lends it its colon-like mark.
TextLine withInkOfTheFirstLook(TextLine line, const std::vector<TextLine>& firstLines);

}  // namespace trr::clock_text
