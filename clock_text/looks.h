#pragma once

// The looks the recognizer takes at a picture: how its lines are found on each.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "clock_text/grey_image.h"
#include "clock_text/line_finding.h"
#include "clock_text/line_input.h"
#include "clock_text/line_rules.h"

namespace trr::clock_text {

/// How the lines of a picture are found on one look at it.
struct Look {
    InkSplit inkSplit;
    bool medianFiltered;       ///< found on medianOf3x3 of the picture; they are always read from the picture itself
    bool detected = false;     ///< found by the learned line detector (line_detection.h) instead
    bool bannerCells = false;  ///< found and read on a banner's character cells (banner_cells.h) instead
    bool fromAfar = false;     ///< found and read on the picture seen from afar (seenFromAfar) instead
    bool foundFromAfar = false;  ///< found on the picture seen from afar, read on the picture itself
    bool rowsJoined = false;     ///< found and read on the picture's ink with its rows joined (withRowsJoined)
    bool marginsOnBackground = false;  ///< the first look's lines read on their rows (lineRowsOf) instead
    bool hollowsFilled = false;        ///< and with their hollow glyphs filled (withHollowsFilled)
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

/// The last look, taken when the recognizer has a line detector and no look before it reads a time: the lines
/// the detector finds, for layouts the line finder was not made for.
inline constexpr Look kDetectorLook{InkSplit::TwoClasses, false, true};

/// The detector looks only at pictures of at most this many pixels (a region around a clock, not a screen),
/// whose time and memory grow with their size, and reads nothing of one in which it finds more than
/// kMaxDetectedLines lines: a page of text, every line of which the panel would read.
inline constexpr long kMaxDetectorPixels = 1L << 19;
inline constexpr std::size_t kMaxDetectedLines = 12;

/// A line the detector finds whose box overlaps that of a line read on an earlier look by at least this share
/// (overlapOf) is not read: it is that line, a little off, and would mostly read the same at the cost of the
/// panel (on apps dev it was most of what the detector's look added to the slowest pictures).
inline constexpr double kSameLineOverlap = 0.85;

/// The area that both boxes cover over the area that either covers, 0 (apart) to 1 (the same box).
double overlapOf(const PixelBox& a, const PixelBox& b);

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

/// A line whose every edge lies within this many pixels of a line read before is that line found again, and
/// is not read again. The 3x3 median moves an edge of ink by a pixel, and the split in three drops a pixel or
/// two of faint edge; what such a look finds of a line already read is less of the same ink, and reading
/// less of it is, as above, no better chance of a clock time than the whole.
inline constexpr int kFoundAgainSlack = 2;

/// Whether `found` is the line `readBefore` found again: each edge within `slack` pixels of its own (see
/// kFoundAgainSlack).
[[nodiscard]] bool isFoundAgain(const PixelBox& found, const PixelBox& readBefore, int slack = kFoundAgainSlack);

/// The looks taken when no look before them (at the picture itself, at a banner's cells) reads a time, or
/// when the first reads one in part (a colon between digits) but none whole, each at the first look's lines
/// that hold a colon-like mark, on the rows of the picture around them (lineRowsOf): first those lines whose
/// margins the picture's edge cuts, then those whose glyphs are drawn in outline (withHollowsFilled).
inline constexpr Look kMarginsOnBackgroundLook{
    .inkSplit = InkSplit::TwoClasses, .medianFiltered = false, .marginsOnBackground = true};
inline constexpr Look kHollowsFilledLook{
    .inkSplit = InkSplit::TwoClasses, .medianFiltered = false, .marginsOnBackground = true, .hollowsFilled = true};
/// Neither is taken when the first look finds more than this many lines that hold a colon-like mark: a page
/// of text or a column of times, not a region around a clock, each line of which it would read once more.
inline constexpr std::size_t kMaxLineRowsLines = 12;

/// The training lines are cut with 0.10 to 0.20 of their ink's height above and below it, always on their
/// background: a clock cut tighter than that by the picture's edge, its margins cut away, stands higher in the
/// network's input than any of them did, and its digits read as other glyphs (a 0 of seven segments as no
/// sign). A line with at least this margin left above and below is read as it is.
inline constexpr double kMinTrainedMargin = 0.10;

/// The rows of a picture around a line, on a picture of their own.
struct LineRows {
    GreyImage picture;        ///< the rows, from kWideMargin of the line's height before it to as far after it
    PixelBox box;             ///< the line's box in `picture`
    int top = 0;              ///< the row of the picture that is the first of `picture` (negative above its edge)
    int left = 0;             ///< the column of the picture that is the first of `picture` (negative past its edge)
    bool marginsCut = false;  ///< whether the edge cuts its margin above or below (see kMinTrainedMargin)
};

/// The rows of `grey` around `line`, kVerticalMargin of its height above and below it and kWideMargin of it
/// before and after it (the widest the reader reads it with), where the picture has them; with the line's
/// background's level (lineGreyAround) past the picture's edge where the edge cuts the margins above and
/// below (to less than kMinTrainedMargin) or at a side (to less than kHorizontalMargin).
LineRows lineRowsOf(const GreyView& grey, const PixelBox& line);

/// The inside of a segment drawn in outline spans at most this share of the line's height across, and the
/// counter of a digit's loop more.
inline constexpr double kMaxHollowWidth = 0.15;
/// A pixel is ink, for finding what its strokes enclose, when its grey lies at least this share of the way
/// from the background's level to the ink's: the thin anti-aliased outlines of hollow glyphs keep nothing
/// as dark as their core at their corners.
inline constexpr double kHollowStrokeShare = 0.25;

/// `rows` with the hollows of its line filled with the level of its ink (the farthest from the background):
/// each region of background inside the line's box, with its margin, that its ink encloses (four-connected,
/// reaching no edge of that area) and spans at most kMaxHollowWidth of the line's height across its bounding
/// box's shorter side. Nullopt when those regions cover less than the ink does: glyphs drawn in outline are
/// mostly inside, solid glyphs with small counters mostly ink.
std::optional<GreyImage> withHollowsFilled(const LineRows& rows);

}  // namespace trr::clock_text
