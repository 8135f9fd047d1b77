#include "clock_text/line_finding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "clock_text/line_input.h"
#include "imaging/otsu_split.h"

namespace trr::clock_text {
namespace {

using imaging::GreyHistogram;
using imaging::OtsuSplit;
using imaging::otsuSplitOfHistogram;

/// Below this difference between the mean grey of ink and background, the picture holds no text we could read.
constexpr double kMinContrast = 16;
/// The half-widths between which the square of the background's mean is kept (see flattened).
constexpr int kMinBackgroundRadius = 8;
constexpr int kMaxBackgroundRadius = 50;
/// Pieces of ink this close, in heights of the taller, are one word whatever they are.
constexpr double kWordGapInHeights = 0.45;
/// Words this close, in heights of the taller, are one line ("12:34 PM", or a narrow digit 1 whose ink
/// stands far from the next character); beyond it items stand apart (a clock and a distant label).
constexpr double kLineGapInHeights = 1.2;
/// A word of about one piece of ink about as wide as it is high (a play or record mark, a clock face, a
/// speaker) is an icon: it joins a neighbour only within kIconGapInHeights, a little wider than the
/// spacing of a digit and a colon. Two small digits whose ink touches are wider than that (at 8 px, a 0
/// and an 8 touching are 10 px wide), and a digit (a 0 beside a narrow 1) is narrower.
constexpr double kIconMinAspect = 0.7;
constexpr double kIconMaxAspect = 1.2;
constexpr double kIconMinHeightShare = 0.6;
constexpr double kIconGapInHeights = 0.6;
constexpr double kIconMinMainPieceShare = 0.9;
/// A low word whose every piece is at least this many line heights long is a bar, which never joins text:
/// one piece, or a progress bar whose played and unplayed parts came apart.
constexpr double kBarMinLengthInHeights = 2.0;
/// Two boxes are in one row when their vertical overlap is at least this share of the lower one's height.
constexpr double kMinRowOverlap = 0.5;
/// A box at most this share of the other's height (a comma, a full stop, a hyphen) is in its row when its
/// centre lies within the other's rows, widened by this share of the other's height above and below.
constexpr double kSmallMarkShare = 0.5;
constexpr double kSmallMarkReach = 0.25;
/// See areStackedHalves. The halves of slanted segment digits drawn segment by segment reach only a pixel or
/// two into each other's rows at 40 px (0.05 of a half), their middle segments standing apart; lines of text
/// do not reach into each other's rows at all.
constexpr double kMinHalvesOverlap = 0.04;
constexpr double kMinHalvesAcross = 0.8;
constexpr double kMaxHalvesHeightRatio = 1.5;
/// A piece of ink spanning more than this share of the picture both ways is a frame or background, not text.
constexpr double kMinPictureSpanShare = 0.9;
/// A line whose tallest piece of ink is lower than this is noise, not text.
constexpr int kMinTextHeight = 5;
/// A line of text is about as high as its tallest piece, and the two halves of a segment digit stacked with
/// their gap about twice as high: two pieces or lines join only while they stay at most this many times as
/// high as the tallest piece of either (see keepsTextHeight), and two that would join but for it are, both,
/// specks of grain chained each into the rows of the next, which is no line. Such a chain that went on
/// growing (the edges of a busy video frame) would reach ever further along its rows, as a line's gaps go by
/// its height, and take in the text beside it: an outlined clock over a video was lost in one line of the
/// whole frame (displays-dev 0155, 0160, 0172). At 3 the dev pictures read the same; at 2 the stacked halves
/// of segment digits part.
constexpr int kMaxLineHeightInTallestPieces = 4;
/// A colon's dots: each at most this share of the tallest piece of its line high and wide, at most
/// kMaxColonGapShare of it apart, and their centres at most the wider dot's width and kMaxColonSlantShare of it
/// apart across (a slanted colon, the squares of an italic segment display).
constexpr double kMaxColonDotShare = 0.45;
constexpr double kMaxColonGapShare = 0.8;
constexpr double kMaxColonSlantShare = 0.25;
/// A line at most this many times as wide as its tallest piece may hold a colon glued to a digit; one of
/// several pieces, when it is at least kMinGluedLineWidth times as wide: three digits and a colon (the
/// fewest of a clock time) are about two heights wide, and a narrower line is a number of two digits or a
/// short word. A line of one piece may be a badge with the text inside it, when it is at least
/// kMinGluedBadgeWidth times as wide as it is high: the text is as wide as it is on its own, and the badge's
/// margins widen it as much as they heighten it; a glyph or an icon about as wide as it is high is none.
constexpr double kMaxUnmarkedLineWidth = 12;
constexpr double kMinGluedLineWidth = 1.75;
constexpr double kMinGluedBadgeWidth = 1.3;
/// A lowercase letter without ascender or descender (a, c, e, m, n, o, r, s, u, ...): a piece from
/// kMinLetterHeightShare to kMaxLetterHeightShare of the line's tallest piece high (the x-height is about
/// 0.55 to 0.75 of the height of capitals and ascenders), at least kMinLetterWidthShare of it wide (a colon
/// whose dots blurred into one piece is a bar of that height, at most about a third as wide: 0.35 in the
/// blurred "49:10" of bench/pictures 0014), whose bottom lies within kLetterBaselineShare of it (a pixel at
/// the least) of the baseline that most of the taller pieces stand on. A line showing kMinLowercaseLetters
/// or more is words, which the glued-colon rule does not read: the digits of a clock time are all of one
/// height, what is lower (a sign, a dot, a full stop) is far lower or narrower, and digits lower than an
/// icon beside them do not stand on its baseline; two letters may be a clock's "am".
/// Over the dev pictures (bench/pictures, browser dev and dev2, apps dev) it leaves unread 211 of the 872
/// lines that the rule read on some look, none of which a network read as a clock time, with every
/// response unchanged, and 85 of the media library's 121. Bounds from 0.4 to 0.5, 0.75 to 0.85, widths 0.3
/// to 0.5 and baselines 0.1 to 0.15 leave 156 to 235 dev lines unread and 81 to 85 of the media library's,
/// none read as a clock either; two letters, 236 to 324, among them "2:13" read in a line of words (apps
/// dev 0055); four, 96 to 149 and 76 of the media library's.
constexpr double kMinLetterHeightShare = 0.45;
constexpr double kMaxLetterHeightShare = 0.8;
constexpr double kMinLetterWidthShare = 0.4;
constexpr double kLetterBaselineShare = 0.12;
constexpr std::ptrdiff_t kMinLowercaseLetters = 3;
/// A line of text at least this many times as wide as a short line's tallest piece, at most kTextNeighbourGap
/// of it away in its row, makes the short line part of running text.
constexpr double kTextNeighbourGap = kLineGapInHeights;
constexpr double kMinTextNeighbourWidth = 1.5;
/// A column of a line's gaps with at most this many faint marks, and two at the least, at least
/// kMinFaintGapShare of the line's tallest piece apart (the parts of a comma stand closer), may hold a colon,
/// unless a lowercase letter (see kMinLowercaseLetters) stands next to it: a colon stands between digits,
/// and the faint edges of small letters often stand one above the other in the gap beside them. Over the
/// dev pictures that takes the mark from 60 of the 315 lines marked by faint marks alone, none of which a
/// network read as a clock time (19 are still read as short lines), with every response unchanged; in the
/// media library from 8 lines of song and album titles.
constexpr int kMaxFaintMarks = 2;
constexpr double kMinFaintGapShare = 0.2;
/// A speck: a piece at most this share of the tallest piece of its line high and wide. A line with more than
/// kMaxSpecksPerGlyph specks for each other piece, and two, is grain or noise.
constexpr double kMaxSpeckShare = 0.3;
constexpr double kMaxSpecksPerGlyph = 2;
/// A badge: a piece of ink at least this full of ink over its box, holding at least kMinBadgeHoles holes
/// at least kMinBadgeTextShare of its height.
constexpr double kMinBadgeFill = 0.4;
constexpr std::size_t kMinBadgeHoles = 3;
constexpr double kMinBadgeTextShare = 0.25;
/// A piece of ink whose strokes are at least this many times as thick as those of the picture's text, and
/// at least kMinSolidThickness pixels, is a solid shape (a patch of a photo, a play mark, the picture's
/// edge lit by the background's removal), not a glyph; it is dropped before the lines are formed. Glyphs
/// of one font have strokes of about one thickness, and a full stop or a minus sign is no thicker than
/// the strokes beside it.
constexpr double kSolidStrokeRatio = 2.5;
constexpr int kMinSolidThickness = 3;
/// When no other piece is as tall as this share of the picture, the pieces that reach from its top edge to
/// its bottom edge are background (the lit rim beside a dark badge, a frame's side), not text.
constexpr double kMaxTextShareOfHeight = 0.8;
/// The text's strokes are measured on the pieces whose thickest stroke is narrower than this share of their
/// width and height: a colon's dot, a full stop, a minus sign or a bar is all stroke and says nothing of it.
constexpr double kMaxStrokeShareOfSize = 0.7;
/// Fewer pieces of text height than this give no measure of the text's strokes; in one row, fewer than
/// kMinRowPiecesForStroke beside the piece measured (the two other digits of "1:08").
constexpr std::size_t kMinPiecesForStroke = 3;
constexpr std::size_t kMinRowPiecesForStroke = 2;
/// A solid badge: a piece at least twice the text height, this full of ink over its box (a rounded
/// rectangle, not blurred glyphs run together), at least kMinSolidBadgeDepth of its height deep, and at
/// most kMaxSolidBadgeAspect times as wide as it is high (longer ones are bars).
constexpr double kMinSolidBadgeFill = 0.8;
constexpr double kMinSolidBadgeDepth = 0.35;
constexpr double kMaxSolidBadgeAspect = 6;
/// A piece at the rim of a badge or highlight is a glyph (see textAwayFromRim) when it is from
/// kMinRimGlyphHeightShare to kMaxRimGlyphHeightShare of the height of the tallest piece away from the rim
/// (digits of one line differ little; the rim's shading runs along a whole side, far longer or far lower),
/// at most kMaxRimGlyphWidthShare of it wide (two glyphs whose ink touches), and reaches no two opposite sides.
constexpr double kMinRimGlyphHeightShare = 0.7;
constexpr double kMaxRimGlyphHeightShare = 1.3;
constexpr double kMaxRimGlyphWidthShare = 2;
/// See withTextInHighlights: a highlight the picture was cut around spans at least this share of it both ways.
constexpr double kMinHighlightSpanShare = 0.8;
/// The tallest piece inside a highlight is a glyph when at most this share of the highlight's width: a clock
/// time is four characters at the least, and one of them (or two whose ink touches) takes at most half of
/// it, where a frame's window takes most of the frame (0.8 around a segment display).
constexpr double kMaxHighlightGlyphWidthShare = 0.5;
/// A slash between two times ("1:23 / 4:56") parts the line there and is no part of it: a piece at most
/// kMaxSlashAspect times as wide as it is high, at most kMaxSlashFill full of ink over its box, one run of
/// ink in each row (a digit with a comma glued to it has loops or forks), whose ink in its top fifth stands
/// at least kMinSlashLean of its width right of its ink in its bottom fifth (a 7's bar spans its top, so it
/// leans far less), and at least kMinSlashHeightShare of the height of the line it stands in (a comma, the
/// diagonal segment of a segment digit or a stroke broken off a 7 are lower).
constexpr double kMaxSlashAspect = 0.8;
constexpr double kMaxSlashFill = 0.5;
constexpr double kMinSlashLean = 0.4;
constexpr double kMinSlashHeightShare = 0.9;
/// A block of about kSpeckleBlock pixels a side (those at the right and bottom edges take in what is left over)
/// is speckle when more than kMinSpeckleChangeShare of its pairs of neighbouring pixels, across and down, differ
/// in class (ink or not): noise or dithering split into ink and background, where a pixel's class says little of
/// its neighbour's (half of the pairs differ in noise split in halves, all of them in a checkerboard). Text and
/// the background it stands on keep their class over runs of pixels: on the dev pictures only the grain of
/// textured backgrounds split in two passes 0.4 (up to 0.51; their text is found split in three), and the
/// blocks of the other pictures stay under 0.38. A block is speckle too when its ink changes class across at
/// least kMinSpeckChangesPerInk pairs for each pixel of ink: it is specks of a pixel or two (grain, four for a
/// lone pixel), where the strokes of text, a pixel thin at the least, change about twice a pixel. Of the
/// blocks of the dev pictures with ink, 48 in 14,743 reach 3 (a few specks of dust or grain), and taking
/// those amid speckle for background changed no response.
constexpr int kSpeckleBlock = 32;
constexpr double kMinSpeckleChangeShare = 0.4;
constexpr double kMinSpeckChangesPerInk = 3;
/// A line whose surroundings, the pixels within kSurroundShare of its height around its box (at least
/// kMinSurroundMargin), change class (see kSpeckleBlock) between at least kMinSurroundChange of their pairs of
/// neighbours stands in a texture like its own (noise beside or between the blocks taken for background, whose
/// pixels count as changing), not on a background as text does, nor in a badge: it is a chance figure of the
/// texture and is never read. In uniform noise the lines that would be read change in 0.39 to 0.77 of the pairs
/// around them (some read as clock times before: one 1920x1080 picture in eight); of the 2511 lines with a colon
/// on the dev pictures, 8 reach 0.25, and no response held what they read.
constexpr double kSurroundShare = 0.25;
constexpr int kMinSurroundMargin = 3;
constexpr double kMinSurroundChange = 0.25;
/// A sign drawn with an outline of the shade beyond the background from the ink (light digits outlined in
/// dark) may show its outline alone: its own stroke, a pixel thin, is lost in it. A piece of that shade
/// before a line, in the columns up to kOutlinedSignReach of the line's height before it and in its rows,
/// is the line's sign (see withOutlinedSigns) when it is a dash: at most kMaxOutlinedSignHeight of the
/// line's height high, at least kMinOutlinedSignWidth of it wide and kMinOutlinedSignAspect times as wide
/// as high, its centre from kOutlinedSignTop to kOutlinedSignBottom of the line's height down (where a
/// minus sign stands beside digits), and ending at most kOutlinedSignGap of the height before the line; the
/// column just before the line, where the first glyph's outline stands, is left out (the sign's outline may
/// join it). The columns from the sign to the line hold no ink.
constexpr double kOutlinedSignReach = 1.0;
constexpr double kMaxOutlinedSignHeight = 0.4;
constexpr double kMinOutlinedSignWidth = 0.3;
constexpr double kMinOutlinedSignAspect = 1.5;
constexpr double kOutlinedSignTop = 0.35;
constexpr double kOutlinedSignBottom = 0.8;
constexpr double kOutlinedSignGap = 0.5;
/// Glyphs outlined in another shade (light digits outlined in dark over a video, as players draw their text)
/// may be found as their outline, when the picture's ink split takes the outline's shade for ink: the line's
/// box is then the outline's, while the training lines are boxed on their glyphs, the outline lying in their
/// margin, and small digits boxed a pixel wider each way read as other digits (displays-dev 0172: "2:00" for
/// "2:06"). The ink of a line is such an outline when its box holds pixels of the shade beyond the background
/// (see beyondBackgroundOf) at least kMinOutlinedGlyphShare as many as its ink, all of them inside the box
/// and away from its edges, over at least kMinOutlinedGlyphHeight of its height; the box then loses the
/// outline's thickness (the nearest those pixels stand to an edge) on each side. Over the dev pictures, on
/// all looks, 35 lines take their outline off; at 0.2 the thin glyphs of small text less often do (2:40,8
/// still read 2:48,8), and at 0.1 lines whose background holds a grain of the other shade do too (two clock
/// times lost: apps dev 0120, terminals-dev 0112).
constexpr double kMinOutlinedGlyphShare = 0.15;
/// The height is a narrow choice on the dev pictures: at 0.5 a line takes off what was no outline (browser
/// dev 0347 read 4:21 for 9:21), at 0.7 the thin glyphs of apps dev 0248 (small, anti-aliased) keep theirs.
constexpr double kMinOutlinedGlyphHeight = 0.6;
/// A look that takes at least this share of the picture's blocks for background (see blankSpeckle) looks at
/// noise or dithering (see findTextLinesWithMarks).
constexpr double kMinSpeckledPictureShare = 0.9;

GreyHistogram histogramOf(const GreyView& grey) { return histogramIn(grey, PixelBox{0, 0, grey.width, grey.height}); }

/// Whether the grey levels of `grey` span less than half of kMinContrast. Flattened, they then span less
/// than kMinContrast (each pixel less the mean of pixels of that span), and no split can find ink.
bool isTooFlatForInk(const GreyView& grey) {
    const std::size_t size = static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height);
    // A plain loop, which the compiler does for many pixels at once, unlike std::minmax_element.
    std::uint8_t lowest = kWhite;
    std::uint8_t highest = 0;
    for (std::size_t at = 0; at < size; ++at) {
        lowest = std::min(lowest, grey.pixels[at]);
        highest = std::max(highest, grey.pixels[at]);
    }
    return 2 * (highest - lowest) < kMinContrast;
}

/// The grey levels that are ink, from `first` to `last`, how far the ink's mean stands from the
/// background's, and the background's mean.
struct InkLevels {
    int first = 0;
    int last = -1;
    double contrast = 0;
    double backgroundMean = 0;
};

/// The share of the picture's border whose grey lies from `first` to `last`.
double borderShare(const GreyView& grey, int first, int last) {
    std::size_t inside = 0;
    std::size_t border = 0;
    auto count = [&](int x, int y) {
        ++border;
        const int level = grey.at(x, y);
        inside += level >= first && level <= last ? 1 : 0;
    };
    for (int x = 0; x < grey.width; ++x) {
        count(x, 0);
        count(x, grey.height - 1);
    }
    for (int y = 1; y + 1 < grey.height; ++y) {
        count(0, y);
        count(grey.width - 1, y);
    }
    return static_cast<double>(inside) / static_cast<double>(border);
}

/// Otsu's split in two of `grey`, whose histogram is `histogram`: the ink is the class that holds less of the border.
InkLevels twoClassInk(const GreyView& grey, const GreyHistogram& histogram) {
    const std::optional<OtsuSplit> split = otsuSplitOfHistogram(histogram);
    if (!split) {
        return {};
    }
    const double contrast = split->lightMean - split->darkMean;
    if (borderShare(grey, 0, split->lastDarkLevel) >= 0.5) {
        return {split->lastDarkLevel + 1, kWhite, contrast, split->darkMean};
    }
    return {0, split->lastDarkLevel, contrast, split->lightMean};
}

/// The running counts and sums of a histogram's levels, to take a class of levels in two subtractions.
class LevelSums {
public:
    explicit LevelSums(const GreyHistogram& histogram) {
        for (int level = 0; level < kGreyLevels; ++level) {
            counts_[level + 1] = counts_[level] + histogram[level];
            sums_[level + 1] = sums_[level] + level * histogram[level];
        }
    }

    /// Levels `first` to `last`, as the square of their sum over their count; -1 when they hold no pixel.
    [[nodiscard]] double spread(int first, int last) const {
        const double count = counts_[last + 1] - counts_[first];
        const double sum = sums_[last + 1] - sums_[first];
        return count > 0 ? sum * sum / count : -1.0;
    }

    /// The mean level of `first` to `last`, which must hold a pixel.
    [[nodiscard]] double mean(int first, int last) const {
        return (sums_[last + 1] - sums_[first]) / (counts_[last + 1] - counts_[first]);
    }

private:
    std::array<double, kGreyLevels + 1> counts_{};
    std::array<double, kGreyLevels + 1> sums_{};
};

/// The last levels of the dark and the middle class of Otsu's split in three of `histogram` (whose sums are
/// `sums`): the ends whose classes' spreads add up to the most, the first such; none with fewer than three levels.
std::optional<std::pair<int, int>> threeClassEnds(const GreyHistogram& histogram, const LevelSums& sums) {
    std::array<double, kGreyLevels> lightSpreads{};  // of the light class after each middle end
    for (int middleEnd = 0; middleEnd < kWhite; ++middleEnd) {
        lightSpreads[static_cast<std::size_t>(middleEnd)] = sums.spread(middleEnd + 1, kWhite);
    }
    // A class that ends at a level no pixel has splits as the one ending a level before, which is tried first and
    // kept when the spreads are equal: it is not tried.
    const auto isEmpty = [&](int level) { return histogram[static_cast<std::size_t>(level)] == 0; };
    std::optional<std::pair<int, int>> best;
    double bestSpread = -1;
    for (int darkEnd = 0; darkEnd < kWhite - 1; ++darkEnd) {
        const double dark = sums.spread(0, darkEnd);
        if (dark < 0 || (darkEnd > 0 && isEmpty(darkEnd))) {
            continue;
        }
        for (int middleEnd = darkEnd + 1; middleEnd < kWhite; ++middleEnd) {
            if (isEmpty(middleEnd)) {
                continue;
            }
            const double middle = sums.spread(darkEnd + 1, middleEnd);
            const double light = lightSpreads[static_cast<std::size_t>(middleEnd)];
            if (middle >= 0 && light >= 0 && dark + middle + light > bestSpread) {
                bestSpread = dark + middle + light;
                best = {darkEnd, middleEnd};
            }
        }
    }
    return best;
}

/// Otsu's split in three (dark, middle, light). The background is the class that holds most of the border.
/// When it is the middle one, its grain reaches to both sides and the ink is the outer class whose mean
/// stands further from it; otherwise the ink is the outer class on the other side. `histogram` is that of `grey`.
InkLevels threeClassInk(const GreyView& grey, const GreyHistogram& histogram) {
    const LevelSums sums(histogram);
    const std::optional<std::pair<int, int>> ends = threeClassEnds(histogram, sums);
    if (!ends) {
        return twoClassInk(grey, histogram);  // fewer than three levels
    }
    const auto [bestDarkEnd, bestMiddleEnd] = *ends;
    const double darkMean = sums.mean(0, bestDarkEnd);
    const double middleMean = sums.mean(bestDarkEnd + 1, bestMiddleEnd);
    const double lightMean = sums.mean(bestMiddleEnd + 1, kWhite);
    const InkLevels darkInk{0, bestDarkEnd, middleMean - darkMean, middleMean};
    const InkLevels lightInk{bestMiddleEnd + 1, kWhite, lightMean - middleMean, middleMean};
    const double darkBorder = borderShare(grey, 0, bestDarkEnd);
    const double lightBorder = borderShare(grey, bestMiddleEnd + 1, kWhite);
    const double middleBorder = 1 - darkBorder - lightBorder;
    if (darkBorder > middleBorder && darkBorder > lightBorder) {
        return {bestMiddleEnd + 1, kWhite, lightMean - darkMean, darkMean};
    }
    if (lightBorder > middleBorder && lightBorder > darkBorder) {
        return {0, bestDarkEnd, lightMean - darkMean, lightMean};
    }
    return darkInk.contrast >= lightInk.contrast ? darkInk : lightInk;
}

/// The background's sums stay below 2^kMaxSumBits (kWhite times the largest square, (2 * 50 + 1)^2 pixels, is
/// under 2^22), and its counts at most kMaxCount. The largest dividend of roundedQuotient times its count stays
/// below 2^kQuotientShift (see there), and a multiplier (see reciprocalOf) fits in 32 bits for the counts above
/// kMaxCountOfWideReciprocal.
constexpr int kMaxSumBits = 22;
constexpr std::int64_t kMaxCount = std::int64_t{2 * kMaxBackgroundRadius + 1} * (2 * kMaxBackgroundRadius + 1);
constexpr int kQuotientShift = 35;
constexpr std::int64_t kMaxCountOfWideReciprocal = 8;
static_assert((kWhite * kMaxCount + kMaxCount / 2) < (std::int64_t{1} << kMaxSumBits) &&
              (kWhite * kMaxCount + kMaxCount / 2) * kMaxCount < (std::int64_t{1} << kQuotientShift));
static_assert(kQuotientShift + 1 + kMaxSumBits < std::numeric_limits<std::uint64_t>::digits &&
              (std::int64_t{1} << kQuotientShift) / (kMaxCountOfWideReciprocal + 1) + 1 <=
                  std::numeric_limits<std::uint32_t>::max());

/// The multiplier that divides by `count` (see roundedQuotient): 2^kQuotientShift / count, rounded up.
std::uint64_t reciprocalOf(std::uint32_t count) { return ((std::uint64_t{1} << kQuotientShift) / count) + 1; }

/// sum / count rounded to the nearest, exactly, without a division: `reciprocal` is reciprocalOf(count). The
/// multiplier exceeds 2^kQuotientShift / count by less than one, so the product, shifted, exceeds the true
/// quotient by less than dividend / 2^kQuotientShift < 1 / count (dividend times count is below
/// 2^kQuotientShift), which never reaches the next whole number.
std::uint32_t roundedQuotient(std::uint32_t sum, std::uint32_t count, std::uint64_t reciprocal) {
    const std::uint64_t dividend = static_cast<std::uint64_t>(sum) + count / 2;
    return static_cast<std::uint32_t>((dividend * reciprocal) >> kQuotientShift);
}

/// The sums of a picture's columns over a band of its rows, and their running sums from the left edge, as the
/// band moves down the picture (see flattened).
class ColumnSumsWindow {
public:
    explicit ColumnSumsWindow(const GreyView& grey)
        : pixels_(grey.pixels),
          width_(static_cast<std::size_t>(grey.width)),
          columnSums_(width_, 0),
          runningSums_(width_ + 1, 0) {}

    /// Moves the band to rows `top` to `bottom` (exclusive), neither of them above where it was.
    void moveTo(int top, int bottom) {
        for (; windowBottom_ < bottom; ++windowBottom_) {
            const std::uint8_t* row = pixels_ + static_cast<std::size_t>(windowBottom_) * width_;
            for (std::size_t x = 0; x < width_; ++x) {
                columnSums_[x] += row[x];
            }
        }
        for (; windowTop_ < top; ++windowTop_) {
            const std::uint8_t* row = pixels_ + static_cast<std::size_t>(windowTop_) * width_;
            for (std::size_t x = 0; x < width_; ++x) {
                columnSums_[x] -= row[x];
            }
        }
        for (std::size_t x = 0; x < width_; ++x) {
            runningSums_[x + 1] = runningSums_[x] + columnSums_[x];
        }
    }

    /// The sum over the band of columns `left` to `right` (exclusive).
    [[nodiscard]] std::uint32_t sum(int left, int right) const {
        return runningSums_[static_cast<std::size_t>(right)] - runningSums_[static_cast<std::size_t>(left)];
    }

    /// flattened's pixels `first` to `end` (exclusive) of `row` into `target`, whose squares of `radius` over the
    /// band are all whole across: one count and one multiplier for all, which fits in 32 bits (the count is at
    /// least 2 * kMinBackgroundRadius + 1), and sums at fixed offsets, so that the compiler does many pixels at once.
    void flattenInside(const std::uint8_t* row, std::uint8_t* target, std::size_t first, std::size_t end,
                       int radius) const {
        const auto count = static_cast<std::uint32_t>((windowBottom_ - windowTop_) * (2 * radius + 1));
        static_assert(2 * kMinBackgroundRadius + 1 > kMaxCountOfWideReciprocal);
        const auto reciprocal = static_cast<std::uint32_t>(reciprocalOf(count));
        const auto reach = static_cast<std::size_t>(radius);
        const std::uint32_t* const runningSums = runningSums_.data();
        for (std::size_t x = first; x < end; ++x) {
            const std::uint32_t dividend = runningSums[x + reach + 1] - runningSums[x - reach] + count / 2;
            const auto quotient =
                static_cast<std::uint32_t>((static_cast<std::uint64_t>(dividend) * reciprocal) >> kQuotientShift);
            const int value = 128 + row[x] - static_cast<int>(quotient);
            target[x] = static_cast<std::uint8_t>(std::clamp(value, 0, kWhite));
        }
    }

private:
    const std::uint8_t* pixels_;
    std::size_t width_;
    std::vector<std::uint32_t> columnSums_;
    std::vector<std::uint32_t> runningSums_;  // of columnSums_, from the left edge
    int windowTop_ = 0;
    int windowBottom_ = 0;  // the rows in columnSums_, bottom exclusive
};

/// The picture with its slowly varying background (gradients, photos, badges larger than the text) taken
/// away, around mid-grey, so that one threshold separates the text from it everywhere. The background is
/// the mean over a square about the picture's height wide, clipped to the picture. The squares' sums come
/// from each column's sum over the rows of the square, kept as the square moves down (a row's worth of
/// memory, not a picture's); sums wrap around past 2^32, and their differences are still exact.
std::vector<std::uint8_t> flattened(const GreyView& grey) {
    const auto width = static_cast<std::size_t>(grey.width);
    const int radius = std::clamp(grey.height / 2, kMinBackgroundRadius, kMaxBackgroundRadius);
    std::vector<int> lefts(width);
    std::vector<int> rights(width);
    for (int x = 0; x < grey.width; ++x) {
        lefts[static_cast<std::size_t>(x)] = std::max(0, x - radius);
        rights[static_cast<std::size_t>(x)] = std::min(grey.width, x + radius + 1);
    }
    // Between the squares clipped at the left and right edges, all of one width (see flattenInside).
    const std::size_t inside = std::min(static_cast<std::size_t>(radius), width);
    const std::size_t insideEnd = std::max(inside, width - std::min(static_cast<std::size_t>(radius), width));
    // The multipliers of the edge columns' counts for the band's rows, worked out again when the band's height
    // changes (near the top and bottom edges only).
    std::vector<std::uint64_t> reciprocals(width);
    int reciprocalsRows = -1;
    ColumnSumsWindow window(grey);
    std::vector<std::uint8_t> flat(width * static_cast<std::size_t>(grey.height));
    for (int y = 0; y < grey.height; ++y) {
        const int top = std::max(0, y - radius);
        const int bottom = std::min(grey.height, y + radius + 1);
        window.moveTo(top, bottom);
        const int rows = bottom - top;
        if (rows != reciprocalsRows) {
            const auto workOut = [&](std::size_t x) {
                reciprocals[x] = reciprocalOf(static_cast<std::uint32_t>(rows * (rights[x] - lefts[x])));
            };
            for (std::size_t x = 0; x < inside; ++x) {
                workOut(x);
            }
            for (std::size_t x = insideEnd; x < width; ++x) {
                workOut(x);
            }
            reciprocalsRows = rows;
        }
        const std::uint8_t* row = grey.pixels + static_cast<std::size_t>(y) * width;
        std::uint8_t* target = flat.data() + static_cast<std::size_t>(y) * width;
        const auto flatten = [&](std::size_t x) {
            const int left = lefts[x];
            const int right = rights[x];
            const std::uint32_t sum = window.sum(left, right);
            const auto count = static_cast<std::uint32_t>(rows * (right - left));
            const int value = 128 + row[x] - static_cast<int>(roundedQuotient(sum, count, reciprocals[x]));
            target[x] = static_cast<std::uint8_t>(std::clamp(value, 0, kWhite));
        };
        for (std::size_t x = 0; x < inside; ++x) {
            flatten(x);
        }
        window.flattenInside(row, target, inside, insideEnd, radius);
        for (std::size_t x = insideEnd; x < width; ++x) {
            flatten(x);
        }
    }
    return flat;
}

/// Whether each grey level is ink.
using InkTable = std::array<bool, kGreyLevels>;

InkTable inkTableOf(const InkLevels& ink) {
    InkTable table{};
    for (int level = ink.first; level <= ink.last; ++level) {
        table[static_cast<std::size_t>(level)] = true;
    }
    return table;
}

/// The levels of `ink` and those at least halfway from the background's mean to them.
InkLevels faintOf(InkLevels ink) {
    if (ink.first == 0) {
        ink.last = static_cast<int>((ink.last + ink.backgroundMean) / 2);
    } else {
        ink.first = static_cast<int>(std::ceil((ink.first + ink.backgroundMean) / 2));
    }
    return ink;
}

/// The blocks of a picture `width` x `height` (see kSpeckleBlock), at least one each way.
class SpeckleBlocks {
public:
    SpeckleBlocks(int width, int height)
        : columns_(std::max(1, width / kSpeckleBlock)),
          rows_(std::max(1, height / kSpeckleBlock)),
          width_(width),
          height_(height) {}

    [[nodiscard]] int columns() const { return columns_; }
    [[nodiscard]] int rows() const { return rows_; }
    /// The first pixel column of block column `column`; columnStart(columns()) is the picture's width.
    [[nodiscard]] int columnStart(int column) const { return column == columns_ ? width_ : column * kSpeckleBlock; }
    [[nodiscard]] int rowStart(int row) const { return row == rows_ ? height_ : row * kSpeckleBlock; }
    /// The index, row by row, of the block that holds pixel (`x`, `y`).
    [[nodiscard]] std::size_t indexOf(int x, int y) const {
        return static_cast<std::size_t>(std::min(y / kSpeckleBlock, rows_ - 1)) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(std::min(x / kSpeckleBlock, columns_ - 1));
    }

private:
    int columns_;
    int rows_;
    int width_;
    int height_;
};

/// Whether `level` is one of the levels of `ink`, which must hold one at least: one comparison of bytes (a level
/// below the first wraps around past the last), which the compiler does for many pixels at once.
bool isInkLevelOf(const InkLevels& ink, std::uint8_t level) {
    return static_cast<std::uint8_t>(level - ink.first) <= static_cast<std::uint8_t>(ink.last - ink.first);
}

/// For each pixel column of a picture, over the rows of a row of blocks (see SpeckleBlocks), how many of its pixels
/// are ink and how many pairs its pixels make with their neighbours of another class (ink or not): across to the
/// right within its block, and down from the row above within the row of blocks. Counted per pixel column, and
/// summed per block once per row of blocks, they go in a byte (a block is at most 2 * kSpeckleBlock - 1 rows
/// high, the bottom ones taking in what is left over), and the compiler counts many pixels at once.
class BlockRowCounts {
public:
    BlockRowCounts(const SpeckleBlocks& blocks, int width)
        : pairsAcross_(static_cast<std::size_t>(width), 1),
          classes_(static_cast<std::size_t>(width)),
          classesAbove_(static_cast<std::size_t>(width)),
          changes_(static_cast<std::size_t>(width)),
          inks_(static_cast<std::size_t>(width)) {
        for (int column = 1; column <= blocks.columns(); ++column) {
            pairsAcross_[static_cast<std::size_t>(blocks.columnStart(column)) - 1] = 0;  // its neighbour is not in it
        }
    }

    /// Starts a row of blocks.
    void clear() {
        std::fill(changes_.begin(), changes_.end(), 0);
        std::fill(inks_.begin(), inks_.end(), 0);
    }

    /// Counts the row of grey `pixels` whose ink levels are `levels`; `first` when it is the top row of its row of
    /// blocks.
    void addRow(const std::uint8_t* pixels, const InkLevels& levels, bool first) {
        std::swap(classes_, classesAbove_);
        // Plain pointers and a copy of the levels, which the stores of bytes below cannot be taken to change.
        const InkLevels ink = levels;
        const std::size_t w = classes_.size();
        std::uint8_t* const classes = classes_.data();
        const std::uint8_t* const above = classesAbove_.data();
        const std::uint8_t* const pairsAcross = pairsAcross_.data();
        std::uint8_t* const changes = changes_.data();
        std::uint8_t* const inks = inks_.data();
        for (std::size_t x = 0; x < w; ++x) {
            classes[x] = isInkLevelOf(ink, pixels[x]) ? 1 : 0;
            inks[x] = static_cast<std::uint8_t>(inks[x] + classes[x]);
        }
        for (std::size_t x = 0; x + 1 < w; ++x) {
            changes[x] = static_cast<std::uint8_t>(changes[x] + ((classes[x] ^ classes[x + 1]) & pairsAcross[x]));
        }
        if (!first) {
            for (std::size_t x = 0; x < w; ++x) {
                changes[x] = static_cast<std::uint8_t>(changes[x] + (classes[x] ^ above[x]));
            }
        }
    }

    /// The pairs of another class counted in columns `left` to `right` (exclusive).
    [[nodiscard]] std::uint32_t changesIn(int left, int right) const { return sumOf(changes_, left, right); }
    /// The ink counted in columns `left` to `right` (exclusive).
    [[nodiscard]] std::uint32_t inksIn(int left, int right) const { return sumOf(inks_, left, right); }

private:
    static_assert(2 * (2 * kSpeckleBlock - 1) + 1 <= std::numeric_limits<std::uint8_t>::max());

    static std::uint32_t sumOf(const std::vector<std::uint8_t>& counts, int left, int right) {
        std::uint32_t sum = 0;
        for (auto x = static_cast<std::size_t>(left); x < static_cast<std::size_t>(right); ++x) {
            sum += counts[x];
        }
        return sum;
    }

    std::vector<std::uint8_t> pairsAcross_;  // 1, and 0 at each block's last column
    std::vector<std::uint8_t> classes_;      // of the row counted last, 1 for ink
    std::vector<std::uint8_t> classesAbove_;
    std::vector<std::uint8_t> changes_;
    std::vector<std::uint8_t> inks_;
};

/// Whether each block of `flat` (`width` x `height`, whose ink levels are `ink`) is speckle (see kSpeckleBlock),
/// row by row.
std::vector<bool> speckleBlocksOf(const std::vector<std::uint8_t>& flat, const SpeckleBlocks& blocks, int width,
                                  const InkLevels& ink) {
    const auto w = static_cast<std::size_t>(width);
    BlockRowCounts counts(blocks, width);
    std::vector<bool> speckle;
    speckle.reserve(static_cast<std::size_t>(blocks.columns()) * static_cast<std::size_t>(blocks.rows()));
    for (int blockRow = 0; blockRow < blocks.rows(); ++blockRow) {
        const int top = blocks.rowStart(blockRow);
        const int bottom = blocks.rowStart(blockRow + 1);
        counts.clear();
        for (int y = top; y < bottom; ++y) {
            counts.addRow(flat.data() + static_cast<std::size_t>(y) * w, ink, y == top);
        }
        const int rows = bottom - top;
        for (int column = 0; column < blocks.columns(); ++column) {
            const int left = blocks.columnStart(column);
            const int right = blocks.columnStart(column + 1);
            const int columns = right - left;
            const int pairs = rows * (columns - 1) + (rows - 1) * columns;
            const std::uint32_t changed = counts.changesIn(left, right);
            const std::uint32_t inkPixels = counts.inksIn(left, right);
            speckle.push_back(changed > kMinSpeckleChangeShare * pairs ||
                              (inkPixels > 0 && changed >= kMinSpeckChangesPerInk * inkPixels));
        }
    }
    return speckle;
}

/// Which blocks of `flat` (`width` x `height`, whose ink levels are `ink`), row by row, are taken for background
/// (see blankSpeckle): the speckle blocks (see kSpeckleBlock) whose eight neighbours are speckle too. Noise holds
/// no text, and its countless specks would cost the passes after this one far more than text does. A speckle
/// block beside one that is not, or at the picture's edge, is kept: it may hold the rest of a glyph, and the
/// grain around text is what tells the text from it; a picture a few blocks across costs little anyway.
std::vector<bool> speckleToBlank(const std::vector<std::uint8_t>& flat, const SpeckleBlocks& blocks, int width,
                                 const InkLevels& ink) {
    const std::vector<bool> speckle = speckleBlocksOf(flat, blocks, width, ink);
    const auto isSpeckle = [&](int column, int row) {
        return column >= 0 && row >= 0 && column < blocks.columns() && row < blocks.rows() &&
               speckle[static_cast<std::size_t>(row) * static_cast<std::size_t>(blocks.columns()) +
                       static_cast<std::size_t>(column)];
    };
    std::vector<bool> blanked(speckle.size(), false);
    for (int row = 0; row < blocks.rows(); ++row) {
        for (int column = 0; column < blocks.columns(); ++column) {
            bool amidSpeckle = true;
            for (int dy = -1; dy <= 1 && amidSpeckle; ++dy) {
                for (int dx = -1; dx <= 1 && amidSpeckle; ++dx) {
                    amidSpeckle = isSpeckle(column + dx, row + dy);
                }
            }
            blanked[blocks.indexOf(blocks.columnStart(column), blocks.rowStart(row))] = amidSpeckle;
        }
    }
    return blanked;
}

/// Sets the pixels of `flat` (`width` pixels wide) to `background`, which must be neither ink nor faint, in each
/// of `blocks` that `blanked` (see speckleToBlank) takes for background.
void blankSpeckle(std::vector<std::uint8_t>& flat, const SpeckleBlocks& blocks, int width,
                  const std::vector<bool>& blanked, std::uint8_t background) {
    const auto w = static_cast<std::size_t>(width);
    for (int row = 0; row < blocks.rows(); ++row) {
        for (int column = 0; column < blocks.columns(); ++column) {
            if (!blanked[blocks.indexOf(blocks.columnStart(column), blocks.rowStart(row))]) {
                continue;
            }
            const int left = blocks.columnStart(column);
            const int right = blocks.columnStart(column + 1);
            for (int y = blocks.rowStart(row); y < blocks.rowStart(row + 1); ++y) {
                std::uint8_t* start = flat.data() + static_cast<std::size_t>(y) * w;
                std::fill(start + left, start + right, background);
            }
        }
    }
}

/// A grey level neither ink nor faint (as `isFaint` tells), the nearest to `backgroundMean`; none when every level is.
std::optional<std::uint8_t> backgroundLevelOf(double backgroundMean, const InkTable& isFaint) {
    const int mean = std::clamp(static_cast<int>(std::lround(backgroundMean)), 0, kWhite);
    for (int distance = 0; distance <= kWhite; ++distance) {
        for (const int level : {mean - distance, mean + distance}) {
            if (level >= 0 && level <= kWhite && !isFaint[static_cast<std::size_t>(level)]) {
                return static_cast<std::uint8_t>(level);
            }
        }
    }
    return std::nullopt;
}

struct Component {
    PixelBox box;
    int pixelCount = 0;
    int thickness = 0;         ///< the largest depth (see classDepths) of its pixels: half its thickest stroke
    bool oneRunPerRow = true;  ///< whether each of its rows is one run of ink (a stroke, no loop or fork)
    /// How far right the mean column of its top fifth stands of its bottom fifth's; measured only on pieces
    /// of one run per row, the only ones it tells apart (see kMaxSlashAspect), and 0 on the others.
    double lean = 0;
};

/// The largest depth classDepths gives: depths are kept in a byte.
constexpr int kDeepest = kWhite;

/// The way walkAlong goes along a row.
enum class WalkTowards { right, left };

/// Lowers each byte of `row` (`w` bytes) to at most one more than the byte before it on the walk towards
/// `towards`: the walk along a row of classDepths. The row is walked in kWalkStretches stretches side by side,
/// each from as deep as a byte goes, so that no step waits on the one before it; then, stretch by stretch, the
/// walk from the stretch before is carried into the next as far as it lowers it. Past there the stretch's own
/// walk is no deeper than the carried one, and stays so, as both deepen by at most one a byte.
template <WalkTowards towards>
void walkAlong(std::uint8_t* row, std::size_t w) {
    constexpr std::size_t kWalkStretches = 4;
    constexpr std::size_t kMinStretch = 16;  // a row shorter than kWalkStretches of them is walked in one
    const auto at = [row, w](std::size_t step) -> std::uint8_t& {
        return row[towards == WalkTowards::right ? step : w - 1 - step];
    };
    const auto walk = [&](std::size_t from, std::size_t to, int& depth) {
        for (std::size_t step = from; step < to; ++step) {
            depth = std::min<int>(depth + 1, at(step));
            at(step) = static_cast<std::uint8_t>(depth);
        }
    };
    std::array<int, kWalkStretches> depths{};
    depths.fill(kDeepest);
    const std::size_t stretch = w / kWalkStretches;
    if (stretch < kMinStretch) {
        walk(0, w, depths[0]);
        return;
    }
    for (std::size_t step = 0; step < stretch; ++step) {
        for (std::size_t s = 0; s < kWalkStretches; ++s) {
            std::uint8_t& byte = at((s * stretch) + step);
            depths[s] = std::min<int>(depths[s] + 1, byte);
            byte = static_cast<std::uint8_t>(depths[s]);
        }
    }
    walk(kWalkStretches * stretch, w, depths[kWalkStretches - 1]);  // the last stretch takes in what is left over
    for (std::size_t s = 1; s < kWalkStretches; ++s) {
        int carried = at((s * stretch) - 1);
        for (std::size_t step = s * stretch; step < w && carried + 1 < at(step); ++step) {
            at(step) = static_cast<std::uint8_t>(++carried);
        }
    }
}

/// For each pixel, its city-block distance to the nearest pixel of the other class (ink or not, as
/// `isInk(index)` tells), counting the outside of the picture as of the other class of both; at most kDeepest.
/// In ink it is the depth of the ink (half the stroke it lies in), elsewhere the depth of the hole or
/// background. One plane serves both, as the classes do not overlap.
template <typename IsInk>
std::unique_ptr<std::uint8_t[]> classDepths(int width, int height, IsInk isInk) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Not cleared: the first pass sets every pixel.
    auto depth = std::make_unique_for_overwrite<std::uint8_t[]>(w * h);
    if (w == 0) {
        return depth;
    }
    // The classes of the row and of its neighbour above or below, one byte a pixel; the depths are worked out
    // without a branch on the classes, which in noise or fine patterns no prediction can follow.
    // Plain pointers, which the stores of bytes cannot be taken to change.
    std::vector<std::uint8_t> classRows(2 * w);
    std::uint8_t* classes = classRows.data();
    std::uint8_t* neighbourClasses = classRows.data() + w;
    const std::vector<std::uint8_t> outside(w, 0);  // the depths of the rows beyond the picture's edges
    const auto classesOf = [w, isInk](std::size_t y, std::uint8_t* out) {
        for (std::size_t x = 0; x < w; ++x) {
            out[x] = isInk(y * w + x) ? 1 : 0;
        }
    };
    // A depth taken over from a neighbour when it is of the same class, otherwise 0 (the other class).
    const auto ifSame = [](std::uint8_t a, std::uint8_t b, std::uint8_t neighbourDepth) {
        const auto same = static_cast<std::uint8_t>(0U - static_cast<unsigned>(a == b));  // all bits, or none
        return static_cast<std::uint8_t>(neighbourDepth & same);
    };
    // Each pass first takes in, for all of a row at once, the depth from the row before it (1 where a run of
    // the row begins, on the pass's side: the other class lies beside it), and then goes along the row, where a
    // pixel is at most one deeper than the one before it. A depth from beyond the run never undercuts the 1 at
    // its start, so the walk along the row need not look at the classes; it is the pass's one serial chain.
    for (std::size_t y = 0; y < h; ++y) {
        std::swap(classes, neighbourClasses);  // the row above's classes are now the neighbour's
        classesOf(y, classes);
        std::uint8_t* row = depth.get() + y * w;
        const std::uint8_t* above = y > 0 ? row - w : outside.data();
        row[0] = 1;
        for (std::size_t x = 1; x < w; ++x) {
            const std::uint8_t up = ifSame(classes[x], neighbourClasses[x], above[x]);
            row[x] = classes[x] != classes[x - 1] ? 1 : static_cast<std::uint8_t>(std::min<int>(up, kDeepest - 1) + 1);
        }
        walkAlong<WalkTowards::right>(row, w);
    }
    for (std::size_t y = h; y-- > 0;) {
        std::swap(classes, neighbourClasses);  // the row below's classes are now the neighbour's
        classesOf(y, classes);
        std::uint8_t* row = depth.get() + y * w;
        const std::uint8_t* below = y + 1 < h ? row + w : outside.data();
        row[w - 1] = 1;
        for (std::size_t x = 0; x + 1 < w; ++x) {
            const std::uint8_t down = ifSame(classes[x], neighbourClasses[x], below[x]);
            row[x] = classes[x] != classes[x + 1] ? 1 : static_cast<std::uint8_t>(std::min<int>(row[x], down + 1));
        }
        walkAlong<WalkTowards::left>(row, w);
    }
    return depth;
}

/// The lean (see Component::lean) of `stroke`, a piece of ink of one run in each row whose top row starts
/// at column `firstLeft`, traced down from there: each row's run is the one run of ink that touches the run
/// above it, so that no labels need be kept for it.
template <typename IsInk>
double leanOfStroke(const Component& stroke, int firstLeft, int width, IsInk isInk) {
    const PixelBox& box = stroke.box;
    const int fifth = std::max(1, box.height() / 5);
    const auto w = static_cast<std::size_t>(width);
    const auto inkAt = [&](int x, int y) {
        return isInk(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x));
    };
    std::int64_t topSum = 0;
    std::int64_t topCount = 0;
    std::int64_t bottomSum = 0;
    std::int64_t bottomCount = 0;
    int left = firstLeft;
    int right = firstLeft;  // exclusive
    for (int y = box.top; y < box.bottom; ++y) {
        int x = y == box.top ? firstLeft : std::max(0, left - 1);
        while (!inkAt(x, y)) {
            ++x;  // a run touching the one above lies within its columns widened by one
        }
        left = x;
        while (left > 0 && inkAt(left - 1, y)) {
            --left;
        }
        right = x + 1;
        while (right < width && inkAt(right, y)) {
            ++right;
        }
        const std::int64_t count = right - left;
        const std::int64_t sum = count * (left + right - 1) / 2;
        if (y < box.top + fifth) {
            topSum += sum;
            topCount += count;
        }
        if (y >= box.bottom - fifth) {
            bottomSum += sum;
            bottomCount += count;
        }
    }
    return static_cast<double>(topSum) / static_cast<double>(topCount) -
           static_cast<double>(bottomSum) / static_cast<double>(bottomCount);
}

/// The pieces of ink, and of what is not ink, of a picture (see connectedPieces).
struct Pieces {
    std::vector<Component> ink;
    std::vector<Component> holes;  ///< the background too: the piece around the ink
};

/// A pass of connectedPieces over a picture `width` pixels wide, whose pixels `isInk(index)` tells apart.
template <typename IsInk>
class PieceFinder {
public:
    PieceFinder(int width, IsInk isInk, bool withHoles) : width_(width), isInk_(isInk), withHoles_(withHoles) {}

    /// The pieces of the `height` rows of the picture (see connectedPieces).
    Pieces piecesOf(int height, const std::uint8_t* depths) {
        const auto w = static_cast<std::size_t>(width_);
        std::vector<std::uint8_t> classRow(w);  // 1 for ink
        // Plain copies, which the stores of bytes below cannot be taken to change.
        std::uint8_t* const classes = classRow.data();
        const IsInk isInk = isInk_;
        for (int y = 0; y < height; ++y) {
            const std::size_t rowStart = static_cast<std::size_t>(y) * w;
            const std::uint8_t* rowDepths = depths + rowStart;
            std::size_t touching = 0;  // the first span above that may touch the run
            for (std::size_t x = 0; x < w; ++x) {
                classes[x] = isInk(rowStart + x) ? 1 : 0;
            }
            for (std::size_t x = 0; x < w;) {
                const std::size_t left = x;
                x = endOfRun(classes, x, w);
                std::uint8_t thickness = 0;
                for (std::size_t at = left; at < x; ++at) {
                    thickness = std::max(thickness, rowDepths[at]);
                }
                addRun({static_cast<int>(left), static_cast<int>(x), 0, classes[left] != 0}, y, thickness, touching);
            }
            endRow(y);
        }
        for (const Span& span : above_) {
            if (lastRowSeen_[span.label] != height) {
                lastRowSeen_[span.label] = height;
                finish(span.label);
            }
        }
        return {inOrder(doneInk_), inOrder(doneHoles_)};
    }

private:
    /// The end of the run of one class (1 for ink, 0 for not) that starts at `start` of the `w` classes of
    /// `classes`: the first of another class, or `w`. Eight classes are compared at once while they are all
    /// of the run's.
    static std::size_t endOfRun(const std::uint8_t* classes, std::size_t start, std::size_t w) {
        std::size_t x = start;
        if constexpr (std::endian::native == std::endian::little) {
            const std::uint64_t run = classes[start] != 0 ? 0x0101010101010101U : 0;
            for (; x + sizeof(std::uint64_t) <= w; x += sizeof(std::uint64_t)) {
                std::uint64_t eight = 0;
                std::memcpy(&eight, classes + x, sizeof eight);
                if (eight != run) {
                    // The first byte apart.
                    return x + static_cast<std::size_t>(std::countr_zero(eight ^ run) /
                                                        std::numeric_limits<std::uint8_t>::digits);
                }
            }
        }
        while (x < w && classes[x] == classes[start]) {
            ++x;
        }
        return x;
    }

    struct Span {
        int left = 0;
        int right = 0;  ///< exclusive
        std::uint32_t label = 0;
        bool ink = false;
    };
    struct Growing {
        std::uint32_t parent = 0;
        bool ink = false;
        int firstLeft = 0;  ///< the leftmost pixel of its top row: with the top, its first pixel
        Component component;
    };
    struct Done {
        int top = 0;
        int firstLeft = 0;
        Component component;
    };

    std::uint32_t rootOf(std::uint32_t label) {
        while (growing_[label].parent != label) {
            growing_[label].parent = growing_[growing_[label].parent].parent;
            label = growing_[label].parent;
        }
        return label;
    }

    // The piece with the earlier first pixel stays, so that a piece keeps the place of its first pixel.
    std::uint32_t join(std::uint32_t a, std::uint32_t b) {
        Growing& first = growing_[a];
        Growing& second = growing_[b];
        const bool aFirst = first.component.box.top != second.component.box.top
                                ? first.component.box.top < second.component.box.top
                                : first.firstLeft < second.firstLeft;
        Growing& kept = aFirst ? first : second;
        Growing& gone = aFirst ? second : first;
        const std::uint32_t keptLabel = aFirst ? a : b;
        const std::uint32_t goneLabel = aFirst ? b : a;
        kept.component.box = {std::min(kept.component.box.left, gone.component.box.left), kept.component.box.top,
                              std::max(kept.component.box.right, gone.component.box.right),
                              std::max(kept.component.box.bottom, gone.component.box.bottom)};
        kept.component.pixelCount += gone.component.pixelCount;
        kept.component.thickness = std::max(kept.component.thickness, gone.component.thickness);
        // Both reach the row above, each with a run of its own.
        kept.component.oneRunPerRow = false;
        gone.parent = keptLabel;
        joinedAway_.push_back(goneLabel);
        return keptLabel;
    }

    void finish(std::uint32_t label) {
        Growing& piece = growing_[label];
        if (piece.component.pixelCount >= 2 && (piece.ink || withHoles_)) {
            if (piece.ink && piece.component.oneRunPerRow) {
                piece.component.lean = leanOfStroke(piece.component, piece.firstLeft, width_, isInk_);
            }
            (piece.ink ? doneInk_ : doneHoles_).push_back({piece.component.box.top, piece.firstLeft, piece.component});
        }
        unused_.push_back(label);
    }

    /// Adds `run`, of row `y`, to the pieces of its class it touches in the row above (the first of which
    /// may be `touching` or a later span, moved on to it), or starts a piece with it.
    void addRun(Span run, int y, int thickness, std::size_t& touching) {
        while (touching < above_.size() && above_[touching].right < run.left) {
            ++touching;
        }
        std::optional<std::uint32_t> label;
        for (std::size_t a = touching; a < above_.size() && above_[a].left <= run.right; ++a) {
            if (above_[a].ink == run.ink) {
                const std::uint32_t theirs = rootOf(above_[a].label);
                label = !label || *label == theirs ? theirs : join(*label, theirs);
            }
        }
        run.label = label ? grow(*label, run, y, thickness) : startPiece(run, y, thickness);
        row_.push_back(run);
    }

    std::uint32_t grow(std::uint32_t label, const Span& run, int y, int thickness) {
        Component& component = growing_[label].component;
        if (component.box.bottom == y + 1) {
            component.oneRunPerRow = false;  // a second run in this row
        }
        component.box.left = std::min(component.box.left, run.left);
        component.box.right = std::max(component.box.right, run.right);
        component.box.bottom = y + 1;
        component.pixelCount += run.right - run.left;
        component.thickness = std::max(component.thickness, thickness);
        return label;
    }

    std::uint32_t startPiece(const Span& run, int y, int thickness) {
        if (unused_.empty()) {
            unused_.push_back(static_cast<std::uint32_t>(growing_.size()));
            growing_.emplace_back();
            lastRowSeen_.push_back(-1);
        }
        const std::uint32_t label = unused_.back();
        unused_.pop_back();
        growing_[label] = {
            label, run.ink, run.left, {{run.left, y, run.right, y + 1}, run.right - run.left, thickness}};
        return label;
    }

    /// Finishes the pieces of the row above that no run of row `y` reached, and moves down a row.
    void endRow(int y) {
        for (Span& span : row_) {
            span.label = rootOf(span.label);
            lastRowSeen_[span.label] = y;
        }
        for (const Span& span : above_) {
            const std::uint32_t root = rootOf(span.label);
            if (lastRowSeen_[root] != y) {
                lastRowSeen_[root] = y;
                finish(root);
            }
        }
        unused_.insert(unused_.end(), joinedAway_.begin(), joinedAway_.end());
        joinedAway_.clear();
        std::swap(above_, row_);
        row_.clear();
    }

    static std::vector<Component> inOrder(std::vector<Done>& done) {
        std::sort(done.begin(), done.end(), [](const Done& a, const Done& b) {
            return a.top != b.top ? a.top < b.top : a.firstLeft < b.firstLeft;
        });
        std::vector<Component> components;
        components.reserve(done.size());
        for (const Done& piece : done) {
            components.push_back(piece.component);
        }
        return components;
    }

    int width_;
    IsInk isInk_;
    bool withHoles_;
    std::vector<Growing> growing_;
    std::vector<std::uint32_t> unused_;      // labels free for new pieces
    std::vector<std::uint32_t> joinedAway_;  // labels that joined another piece in this row
    std::vector<int> lastRowSeen_;           // per label
    std::vector<Done> doneInk_;
    std::vector<Done> doneHoles_;
    std::vector<Span> above_;
    std::vector<Span> row_;
};

/// The 8-connected pieces of ink of at least two pixels and, when `withHoles`, those of what is not ink,
/// each in the order of its first pixel row by row, with their thickness from `depths` (see classDepths).
/// Found row by row on runs of one class: a run joins the runs of its class that touch it in the row
/// above, and a piece that no run of a row reaches is done and leaves the working set, so that the pass
/// keeps a few runs per column whatever the picture holds, and visits each pixel once.
template <typename IsInk>
Pieces connectedPieces(int width, int height, IsInk isInk, const std::unique_ptr<std::uint8_t[]>& depths,
                       bool withHoles) {
    return PieceFinder<IsInk>(width, isInk, withHoles).piecesOf(height, depths.get());
}

/// Items filed under the cells of a grid over the picture that their boxes cover, to find the items near a
/// box without going through all of them.
class BoxGrid {
public:
    BoxGrid(int width, int height)
        : columns_(std::max(1, (width + kCell - 1) / kCell)),
          rows_(std::max(1, (height + kCell - 1) / kCell)),
          cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)) {}

    /// Files `item` under the cells that `box` covers and `before` did not (an item whose box grew).
    void file(std::uint32_t item, const PixelBox& box, const PixelBox& before = {}) {
        const CellRange range = cellsOf(box);
        const CellRange old = before.width() > 0 && before.height() > 0 ? cellsOf(before) : CellRange{0, 0, -1, -1};
        const auto fileInRow = [&](int row, int left, int right) {
            for (int column = left; column <= right; ++column) {
                cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                       static_cast<std::size_t>(column)]
                    .push_back(item);
            }
        };
        for (int row = range.top; row <= range.bottom; ++row) {
            if (row < old.top || row > old.bottom) {
                fileInRow(row, range.left, range.right);
            } else {
                // Only the columns on either side of the old range: a box that grew over much of the picture
                // is not gone over again cell by cell.
                fileInRow(row, range.left, std::min(range.right, old.left - 1));
                fileInRow(row, std::max(range.left, old.right + 1), range.right);
            }
        }
    }

    /// Calls `visit(item)` for each item filed under a cell that `box` covers; an item filed under several
    /// such cells is visited once for each.
    template <typename Visit>
    void visitNear(const PixelBox& box, Visit visit) const {
        const CellRange range = cellsOf(box);
        for (int row = range.top; row <= range.bottom; ++row) {
            for (int column = range.left; column <= range.right; ++column) {
                for (const std::uint32_t item :
                     cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                            static_cast<std::size_t>(column)]) {
                    visit(item);
                }
            }
        }
    }

private:
    static constexpr int kCell = 32;
    struct CellRange {
        int left;
        int top;
        int right;
        int bottom;
    };

    [[nodiscard]] CellRange cellsOf(const PixelBox& box) const {
        const auto cell = [](int at, int count) { return std::clamp(at / kCell, 0, count - 1); };
        return {cell(std::max(box.left, 0), columns_), cell(std::max(box.top, 0), rows_),
                cell(std::max(box.right - 1, 0), columns_), cell(std::max(box.bottom - 1, 0), rows_)};
    }

    int columns_;
    int rows_;
    std::vector<std::vector<std::uint32_t>> cells_;
};

/// The items of `grid` near `box` (see BoxGrid::visitNear) that `accept` takes, each once, in ascending order.
template <typename Accept>
std::vector<std::uint32_t> itemsNear(const BoxGrid& grid, const PixelBox& box, Accept accept) {
    std::vector<std::uint32_t> items;
    grid.visitNear(box, [&](std::uint32_t item) {
        if (accept(item)) {
            items.push_back(item);
        }
    });
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

/// A box no larger than a pixel at the centre of `box`, to file a piece under the one cell it lies in.
PixelBox centreOf(const PixelBox& box) {
    const int x = (box.left + box.right) / 2;
    const int y = (box.top + box.bottom) / 2;
    return {x, y, x + 1, y + 1};
}

bool containsCentreOf(const PixelBox& outer, const PixelBox& inner) {
    const int cx2 = inner.left + inner.right;
    const int cy2 = inner.top + inner.bottom;
    return 2 * outer.left <= cx2 && cx2 <= 2 * outer.right && 2 * outer.top <= cy2 && cy2 <= 2 * outer.bottom &&
           outer.width() * outer.height() > inner.width() * inner.height();
}

/// Drops noise and the ink that is not text: single pixels, frames and badges that enclose other pieces,
/// and pieces that span nearly the whole picture.
std::vector<Component> textComponents(std::vector<Component> components, int width, int height) {
    std::erase_if(components, [&](const Component& c) {
        return c.pixelCount < 2 ||
               (c.box.width() > kMinPictureSpanShare * width && c.box.height() > kMinPictureSpanShare * height);
    });
    BoxGrid centres(width, height);
    for (std::size_t i = 0; i < components.size(); ++i) {
        centres.file(static_cast<std::uint32_t>(i), centreOf(components[i].box));
    }
    std::vector<Component> kept;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const PixelBox& box = components[i].box;
        int inside = 0;
        centres.visitNear({box.left, box.top, box.right + 1, box.bottom + 1}, [&](std::uint32_t j) {
            if (inside < 2 && j != i && containsCentreOf(box, components[j].box)) {
                ++inside;
            }
        });
        if (inside < 2) {
            kept.push_back(components[i]);
        }
    }
    return kept;
}

bool strictlyInside(const PixelBox& inner, const PixelBox& outer) {
    return outer.left < inner.left && inner.right < outer.right && outer.top < inner.top && inner.bottom < outer.bottom;
}

/// Whether `box`, at the rim of a badge or highlight `width` x `height`, is shaped like the glyphs
/// `tallestInside` high away from the rim (see kMinRimGlyphHeightShare).
bool isGlyphBesideText(const PixelBox& box, int tallestInside, int width, int height) {
    const bool spansAcross = (box.left == 0 && box.right == width) || (box.top == 0 && box.bottom == height);
    return !spansAcross && box.height() >= kMinRimGlyphHeightShare * tallestInside &&
           box.height() <= kMaxRimGlyphHeightShare * tallestInside &&
           box.width() <= kMaxRimGlyphWidthShare * tallestInside;
}

/// The pieces of `found` (pieces of another shade inside a badge or highlight `width` x `height`) that are
/// text, when one of those away from the rim is of text height; none otherwise. A piece that touches the
/// rim is the rim's own shading (an edge, a border, a shadow), unless it is shaped like the glyphs away from
/// it: a glyph whose foot or side reaches the edge of a tightly drawn highlight.
std::vector<Component> textAwayFromRim(std::vector<Component> found, int width, int height) {
    const auto touchesRim = [&](const Component& c) {
        return c.box.left == 0 || c.box.top == 0 || c.box.right == width || c.box.bottom == height;
    };
    int tallestInside = 0;
    for (const Component& c : found) {
        if (c.pixelCount >= 2 && !touchesRim(c)) {
            tallestInside = std::max(tallestInside, c.box.height());
        }
    }
    if (tallestInside < kMinTextHeight) {
        return {};
    }
    std::erase_if(found, [&](const Component& c) {
        return c.pixelCount < 2 || (touchesRim(c) && !isGlyphBesideText(c.box, tallestInside, width, height));
    });
    return found;
}

/// The pieces of what is not ink (as `isInk(index)` tells of a picture `width` pixels wide) inside `box`, in
/// the box's coordinates: what lies outside the box counts for nothing.
template <typename IsInk>
std::vector<Component> otherClassPiecesIn(const PixelBox& box, IsInk isInk, int width) {
    const int boxWidth = box.width();
    const int boxHeight = box.height();
    const auto isOther = [&](std::size_t at) {
        const auto x = static_cast<int>(at % static_cast<std::size_t>(boxWidth)) + box.left;
        const auto y = static_cast<int>(at / static_cast<std::size_t>(boxWidth)) + box.top;
        return !isInk((static_cast<std::size_t>(y) * static_cast<std::size_t>(width)) + static_cast<std::size_t>(x));
    };
    return connectedPieces(boxWidth, boxHeight, isOther, classDepths(boxWidth, boxHeight, isOther), false).ink;
}

/// Text drawn in the background's colour on a badge of the ink's colour shows as holes in the badge's ink.
/// A piece of ink that holds at least kMinBadgeHoles holes of text size is a badge: it is replaced by its
/// holes, and the ink inside it (the counters of its letters) goes. Fewer holes are the counters of a
/// glyph (0, 8) or of glyphs whose ink touches, and stay unseen. A glyph whose side reaches the edge of a
/// tightly drawn badge or selection ("01:04" on a highlight no wider than its ink) joins the page around it
/// and is no hole; its box cuts it off the page, and it stays when it is shaped like the glyphs inside (see
/// textAwayFromRim).
template <typename IsInk>
std::vector<Component> withTextInBadges(std::vector<Component> ink, const std::vector<Component>& holes, IsInk isInk,
                                        int width, int height) {
    BoxGrid holeCentres(width, height);
    for (std::size_t i = 0; i < holes.size(); ++i) {
        holeCentres.file(static_cast<std::uint32_t>(i), centreOf(holes[i].box));
    }
    std::vector<Component> badgeText;
    std::vector<PixelBox> badges;
    for (const Component& piece : ink) {
        const double area = static_cast<double>(piece.box.width()) * piece.box.height();
        if (piece.box.height() < 2 * kMinTextHeight || piece.pixelCount < kMinBadgeFill * area) {
            continue;
        }
        std::vector<Component> inside;
        std::size_t glyphSized = 0;
        for (const std::uint32_t index : itemsNear(
                 holeCentres, piece.box, [&](std::uint32_t i) { return strictlyInside(holes[i].box, piece.box); })) {
            const Component& hole = holes[index];
            inside.push_back(hole);  // signs, colon dots and full stops too
            if (hole.box.height() >= kMinTextHeight && hole.box.height() >= kMinBadgeTextShare * piece.box.height()) {
                ++glyphSized;
            }
        }
        if (glyphSized < kMinBadgeHoles) {
            continue;
        }
        const PixelBox& badge = piece.box;
        for (Component& text : textAwayFromRim(otherClassPiecesIn(badge, isInk, width), badge.width(), badge.height())) {
            if (text.box.left == 0 || text.box.top == 0 || text.box.right == badge.width() ||
                text.box.bottom == badge.height()) {
                text.box = {text.box.left + badge.left, text.box.top + badge.top, text.box.right + badge.left,
                            text.box.bottom + badge.top};
                inside.push_back(text);
            }
        }
        badges.push_back(badge);
        badgeText.insert(badgeText.end(), inside.begin(), inside.end());
    }
    if (badges.empty()) {
        return ink;
    }
    std::erase_if(ink, [&](const Component& piece) {
        return std::any_of(badges.begin(), badges.end(), [&](const PixelBox& badge) {
            return strictlyInside(piece.box, badge) ||
                   (piece.box.left == badge.left && piece.box.top == badge.top && piece.box.right == badge.right &&
                    piece.box.bottom == badge.bottom);
        });
    });
    ink.insert(ink.end(), badgeText.begin(), badgeText.end());
    return ink;
}

/// Text in the page's colour on a highlight that the picture was cut tightly around (dark digits on a
/// light selection on a dark page) is what is not ink inside the highlight, and the glyphs that reach its
/// edge join the page around it, so that they are no holes of it (see withTextInBadges). A piece of ink at
/// least kMinHighlightSpanShare of the picture both ways and at least kMinBadgeFill full, whose box holds
/// other-class pieces of text (see textAwayFromRim), the tallest a glyph, is replaced by them, and the ink inside them
/// (the counters of their letters) goes. Its box cuts the glyphs off the page.
template <typename IsInk>
std::vector<Component> withTextInHighlights(std::vector<Component> ink, IsInk isInk, int width, int height) {
    for (std::size_t i = 0; i < ink.size(); ++i) {
        const PixelBox highlight = ink[i].box;
        const double area = static_cast<double>(highlight.width()) * highlight.height();
        if (highlight.width() < kMinHighlightSpanShare * width ||
            highlight.height() < kMinHighlightSpanShare * height || ink[i].pixelCount < kMinBadgeFill * area) {
            continue;
        }
        std::vector<Component> text =
            textAwayFromRim(otherClassPiecesIn(highlight, isInk, width), highlight.width(), highlight.height());
        // The tallest of them must be a glyph (see kMaxHighlightGlyphWidthShare): a frame's window (a bezel
        // around a display) is of the other class too.
        const auto tallest = std::max_element(text.begin(), text.end(), [](const Component& a, const Component& b) {
            return a.box.height() < b.box.height();
        });
        if (tallest == text.end() || tallest->box.width() > kMaxHighlightGlyphWidthShare * highlight.width()) {
            continue;
        }
        for (Component& c : text) {
            c.box = {c.box.left + highlight.left, c.box.top + highlight.top, c.box.right + highlight.left,
                     c.box.bottom + highlight.top};
        }
        std::erase_if(ink, [&](const Component& piece) {
            return std::any_of(text.begin(), text.end(),
                               [&](const Component& t) { return strictlyInside(piece.box, t.box); }) ||
                   (piece.box.left == highlight.left && piece.box.top == highlight.top &&
                    piece.box.right == highlight.right && piece.box.bottom == highlight.bottom);
        });
        ink.insert(ink.end(), text.begin(), text.end());
        return ink;  // one highlight at most spans the picture
    }
    return ink;
}

/// The pieces of text inside `piece` of `flat`, in the picture's coordinates, when it is a solid badge whose
/// text is in another shade (see withTextInsideSolidPieces); none otherwise.
std::vector<Component> textInsideSolidPiece(const Component& piece, const GreyView& flat, const InkTable& isInkLevel) {
    const PixelBox& box = piece.box;
    const double area = static_cast<double>(box.width()) * box.height();
    if (box.height() < 2 * kMinTextHeight || piece.pixelCount < kMinSolidBadgeFill * area ||
        piece.thickness < kMinSolidBadgeDepth * box.height() || box.width() > kMaxSolidBadgeAspect * box.height()) {
        return {};
    }
    GreyHistogram histogram{};
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            if (isInkLevel[flat.at(x, y)]) {
                histogram[flat.at(x, y)] += 1;
            }
        }
    }
    const std::optional<OtsuSplit> split = otsuSplitOfHistogram(histogram);
    if (!split || split->lightMean - split->darkMean < kMinContrast) {
        return {};
    }
    double darkCount = 0;
    for (int level = 0; level <= split->lastDarkLevel; ++level) {
        darkCount += histogram[level];
    }
    const bool textIsDark = 2 * darkCount < piece.pixelCount;
    const int width = box.width();
    const int height = box.height();
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int fx = box.left + x;
            const int fy = box.top + y;
            const bool ink = isInkLevel[flat.at(fx, fy)];
            mask[static_cast<std::size_t>(y) * width + x] =
                ink && (flat.at(fx, fy) <= split->lastDarkLevel) == textIsDark ? 1 : 0;
        }
    }
    const auto isInk = [&mask](std::size_t at) { return mask[at] != 0; };
    const std::unique_ptr<std::uint8_t[]> depths = classDepths(width, height, isInk);
    std::vector<Component> found =
        textAwayFromRim(connectedPieces(width, height, isInk, depths, false).ink, width, height);
    if (found.empty()) {
        return {};
    }
    for (Component& c : found) {
        c.box = {c.box.left + box.left, c.box.top + box.top, c.box.right + box.left, c.box.bottom + box.top};
    }
    return found;
}

/// Text in a darker or lighter shade of a badge's colour than the badge (dark digits on a green badge on a
/// white page) is ink of one piece with the badge. A solid badge (see kMinSolidBadgeFill) whose own grey
/// splits into two shades kMinContrast apart is split once more: the pieces of the shade that holds the
/// smaller part of it, away from its rim, replace it when one of them is of text height.
std::vector<Component> withTextInsideSolidPieces(std::vector<Component> components, const GreyView& flat,
                                                 const InkTable& isInkLevel) {
    std::vector<Component> inner;
    std::erase_if(components, [&](const Component& piece) {
        const std::vector<Component> text = textInsideSolidPiece(piece, flat, isInkLevel);
        inner.insert(inner.end(), text.begin(), text.end());
        return !text.empty();
    });
    components.insert(components.end(), inner.begin(), inner.end());
    return components;
}

bool sameRow(const PixelBox& a, const PixelBox& b);

/// Whether `component` is more than stroke, so that its thickness measures the text's strokes (see
/// kMaxStrokeShareOfSize).
bool measuresStroke(const Component& component) {
    return component.box.height() >= kMinTextHeight &&
           2 * component.thickness < kMaxStrokeShareOfSize * std::min(component.box.width(), component.box.height());
}

/// The median of `thicknesses`, which must not be empty.
int medianThickness(std::vector<int> thicknesses) {
    const auto middle = thicknesses.begin() + static_cast<std::ptrdiff_t>(thicknesses.size() / 2);
    std::nth_element(thicknesses.begin(), middle, thicknesses.end());
    return *middle;
}

/// The thickness of the text's strokes in the row of `components[index]`: the median over the other pieces
/// of its row that measure stroke, when there are kMinRowPiecesForStroke of them. Large digits with a caption
/// far smaller (a timer over "Time remaining") have strokes many times the caption's, and the picture's
/// median, which the caption's many letters make, would take them for solid shapes.
std::optional<int> rowStrokeThickness(const std::vector<Component>& components, std::size_t index) {
    std::vector<int> thicknesses;
    for (std::size_t other = 0; other < components.size(); ++other) {
        if (other != index && measuresStroke(components[other]) &&
            sameRow(components[index].box, components[other].box)) {
            thicknesses.push_back(components[other].thickness);
        }
    }
    if (thicknesses.size() < kMinRowPiecesForStroke) {
        return std::nullopt;
    }
    return medianThickness(std::move(thicknesses));
}

/// Drops the solid shapes (see kSolidStrokeRatio): pieces far thicker than the picture's text, measured as
/// the median thickness of its pieces that measure stroke, and than the text of their own row.
void dropSolidShapes(std::vector<Component>& components) {
    std::vector<int> thicknesses;
    for (const Component& component : components) {
        if (measuresStroke(component)) {
            thicknesses.push_back(component.thickness);
        }
    }
    if (thicknesses.size() < kMinPiecesForStroke) {
        return;
    }
    const int textThickness = medianThickness(std::move(thicknesses));
    const auto thickerThan = [](const Component& component, int thickness) {
        return component.thickness >= kMinSolidThickness && component.thickness >= kSolidStrokeRatio * thickness;
    };
    std::vector<bool> solid(components.size(), false);
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (thickerThan(components[i], textThickness)) {
            const std::optional<int> rowThickness = rowStrokeThickness(components, i);
            solid[i] = !rowThickness || thickerThan(components[i], *rowThickness);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (!solid[i]) {
            components[kept++] = components[i];
        }
    }
    components.resize(kept);
}

/// Drops the pieces that span the picture's height when the text does not (see kMaxTextShareOfHeight).
void dropFullHeightPieces(std::vector<Component>& components, int height) {
    auto spansHeight = [height](const Component& component) {
        return component.box.top == 0 && component.box.bottom == height;
    };
    int tallestOther = 0;
    for (const Component& component : components) {
        if (!spansHeight(component)) {
            tallestOther = std::max(tallestOther, component.box.height());
        }
    }
    if (tallestOther > 0 && tallestOther < kMaxTextShareOfHeight * height) {
        std::erase_if(components, spansHeight);
    }
}

int verticalOverlap(const PixelBox& a, const PixelBox& b) {
    return std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
}

bool sameRow(const PixelBox& a, const PixelBox& b) {
    const PixelBox& small = a.height() <= b.height() ? a : b;
    const PixelBox& large = a.height() <= b.height() ? b : a;
    if (small.height() <= kSmallMarkShare * large.height()) {
        const double centre = (small.top + small.bottom) / 2.0;
        const double reach = kSmallMarkReach * large.height();
        return large.top - reach <= centre && centre <= large.bottom + reach;
    }
    return verticalOverlap(a, b) >= kMinRowOverlap * small.height();
}

int horizontalGap(const PixelBox& a, const PixelBox& b) {
    return std::max(a.left, b.left) - std::min(a.right, b.right);
}

PixelBox unite(const PixelBox& a, const PixelBox& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

struct Line {
    PixelBox box;
    int tallestPiece = 0;
    int pieces = 0;
    double largestPieceArea = 0;  ///< of the boxes of its pieces
    int narrowestPiece = 0;       ///< the width of the narrowest box of its pieces
    /// Whether it would have joined a line in its row but for their height (see kMaxLineHeightInTallestPieces).
    bool inChain = false;
};

/// Whether `word` is an icon beside `neighbour`: about as tall as the neighbour and the other way round (so
/// neither a colon's dots nor a digit beside them), squarish, and mostly one piece of ink (a clock face may
/// have its hands apart).
bool isIconBeside(const Line& word, const Line& neighbour) {
    const double area = static_cast<double>(word.box.width()) * word.box.height();
    return word.box.width() >= kIconMinAspect * word.box.height() &&
           word.box.width() <= kIconMaxAspect * word.box.height() &&
           word.box.height() >= kIconMinHeightShare * neighbour.box.height() &&
           neighbour.box.height() >= kIconMinHeightShare * word.box.height() &&
           (word.pieces == 1 || word.largestPieceArea >= kIconMinMainPieceShare * area);
}

/// Whether `word` is a bar (a progress bar, a rule) beside `neighbour`: low, and every piece of it long (the
/// separate bottom segments of seven-segment digits are low too, but short).
bool isBarBeside(const Line& word, const Line& neighbour) {
    return word.narrowestPiece >= kBarMinLengthInHeights * neighbour.box.height() &&
           word.box.height() <= kSmallMarkShare * neighbour.box.height();
}

Line unite(const Line& a, const Line& b) {
    return {unite(a.box, b.box),
            std::max(a.tallestPiece, b.tallestPiece),
            a.pieces + b.pieces,
            std::max(a.largestPieceArea, b.largestPieceArea),
            std::min(a.narrowestPiece, b.narrowestPiece),
            a.inChain || b.inChain};
}

Line wordOf(const Component& component) {
    return {component.box, component.box.height(), 1,
            static_cast<double>(component.box.width()) * component.box.height(), component.box.width()};
}

/// Whether two words are one line: in one row, at word spacing, or at line spacing when neither is an icon.
bool joinsIntoLine(const Line& a, const Line& b) {
    if (!sameRow(a.box, b.box) || isBarBeside(a, b) || isBarBeside(b, a)) {
        return false;
    }
    const double height = std::max(a.box.height(), b.box.height());
    const int gap = horizontalGap(a.box, b.box);
    if (gap <= kIconGapInHeights * height) {
        return true;
    }
    return gap <= kLineGapInHeights * height && !isIconBeside(a, b) && !isIconBeside(b, a);
}

/// The box around `box` within which another box must lie, at least in part, for the two to be one word or
/// line (see joinsIntoLine, whose gap is the widest): the taller of two that join reaches the other.
PixelBox reachOf(const PixelBox& box) {
    const int across = static_cast<int>(std::ceil(kLineGapInHeights * box.height())) + 1;
    const int down = static_cast<int>(std::ceil(kSmallMarkReach * box.height())) + 1;
    return {box.left - across, box.top - down, box.right + across, box.bottom + down};
}

/// Whether `a` and `b` joined stay as high as a line of text (see kMaxLineHeightInTallestPieces).
bool keepsTextHeight(const Line& a, const Line& b) {
    const int height = std::max(a.box.bottom, b.box.bottom) - std::min(a.box.top, b.box.top);
    return height <= kMaxLineHeightInTallestPieces * std::max(a.tallestPiece, b.tallestPiece);
}

/// Whether `a` and `b`, two lines that would join, must not for their height (see keepsTextHeight): then
/// each is marked as in a chain of grain.
bool refusedForHeight(Line& a, Line& b) {
    if (keepsTextHeight(a, b)) {
        return false;
    }
    a.inChain = true;
    b.inChain = true;
    return true;
}

/// Lines being grouped: each line's box and figures, which lines are merged into others, and into which.
struct Grouping {
    std::vector<Line> lines;
    std::vector<bool> merged;
    std::vector<std::uint32_t> mergedInto;

    void add(const Line& line) {
        mergedInto.push_back(static_cast<std::uint32_t>(lines.size()));
        lines.push_back(line);
        merged.push_back(false);
    }

    /// The line that `line` is part of now.
    std::uint32_t holder(std::uint32_t line) {
        while (mergedInto[line] != line) {
            mergedInto[line] = mergedInto[mergedInto[line]];
            line = mergedInto[line];
        }
        return line;
    }
};

/// Merges every pair of lines that `joins` accepts (a test that holds both ways round, of boxes within each
/// other's reach), until no pair is left. Each line is tried against the lines within its reach, again each
/// time it grows; a pair that does not join is tried again only when one of the two grew.
template <typename Joins>
void mergeAll(Grouping& grouping, Joins joins, int width, int height) {
    std::vector<Line>& lines = grouping.lines;
    BoxGrid reaches(width, height);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!grouping.merged[i]) {
            reaches.file(static_cast<std::uint32_t>(i), reachOf(lines[i].box));
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (bool grew = !grouping.merged[i]; grew;) {
            grew = false;
            const std::vector<std::uint32_t> near = itemsNear(
                reaches, reachOf(lines[i].box), [&](std::uint32_t j) { return j != i && !grouping.merged[j]; });
            for (const std::uint32_t j : near) {
                if (!grouping.merged[j] && joins(lines[i], lines[j]) && !refusedForHeight(lines[i], lines[j])) {
                    const PixelBox before = reachOf(lines[i].box);
                    lines[i] = unite(lines[i], lines[j]);
                    grouping.merged[j] = true;
                    grouping.mergedInto[j] = static_cast<std::uint32_t>(i);
                    reaches.file(static_cast<std::uint32_t>(i), reachOf(lines[i].box), before);
                    grew = true;
                }
            }
        }
    }
}

/// Whether two lines are the upper and lower halves of one row of large segment digits, whose segments are
/// pieces apart: one above the other, reaching into each other's rows (separate lines of text do not) by a
/// pixel and at least kMinHalvesOverlap of the lower one's height, across nearly all of the narrower one's width
/// (kMinHalvesAcross), and of about one height (kMaxHalvesHeightRatio).
bool areStackedHalves(const Line& a, const Line& b) {
    const int lower = std::min(a.box.height(), b.box.height());
    const int narrower = std::min(a.box.width(), b.box.width());
    const int across = std::min(a.box.right, b.box.right) - std::max(a.box.left, b.box.left);
    return verticalOverlap(a.box, b.box) >= std::max(1.0, kMinHalvesOverlap * lower) &&
           across >= kMinHalvesAcross * narrower &&
           std::max(a.box.height(), b.box.height()) <= kMaxHalvesHeightRatio * lower;
}

/// Whether two pieces or words are one word: in one row, at word spacing, and neither a bar.
bool joinsIntoWord(const Line& a, const Line& b) {
    return sameRow(a.box, b.box) && !isBarBeside(a, b) && !isBarBeside(b, a) &&
           horizontalGap(a.box, b.box) <= kWordGapInHeights * std::max(a.box.height(), b.box.height());
}

/// Whether `component` has the shape of a slash (see kMaxSlashAspect).
bool hasSlashShape(const Component& component) {
    const PixelBox& box = component.box;
    return box.height() >= kMinTextHeight && component.oneRunPerRow && box.width() <= kMaxSlashAspect * box.height() &&
           component.pixelCount <= kMaxSlashFill * box.width() * box.height() &&
           component.lean >= kMinSlashLean * box.width();
}

bool contains(const PixelBox& outer, const PixelBox& inner) {
    return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
           inner.bottom <= outer.bottom;
}

/// Whether one of `slashes` stands between `a` and `b`, in the row of either.
bool slashBetween(const Line& a, const Line& b, const std::vector<PixelBox>& slashes) {
    const int from = std::min(a.box.right, b.box.right);
    const int to = std::max(a.box.left, b.box.left);
    if (from > to) {
        return false;  // they overlap: nothing stands between them
    }
    return std::any_of(slashes.begin(), slashes.end(), [&](const PixelBox& slash) {
        const int centre2 = slash.left + slash.right;
        return 2 * from <= centre2 && centre2 <= 2 * to && (sameRow(slash, a.box) || sameRow(slash, b.box));
    });
}

/// A line and the boxes of its pieces of ink, from left to right.
struct LineOfPieces {
    Line line;
    std::vector<PixelBox> pieces;
};

std::vector<LineOfPieces> groupIntoLines(std::vector<Component> components, const std::vector<PixelBox>& slashes,
                                         int width, int height) {
    const auto unlessSlashBetween = [&](auto joins) {
        return [&slashes, joins](const Line& a, const Line& b) { return joins(a, b) && !slashBetween(a, b, slashes); };
    };
    const auto wordJoins = unlessSlashBetween(joinsIntoWord);
    const auto lineJoins = unlessSlashBetween(joinsIntoLine);
    std::sort(components.begin(), components.end(),
              [](const Component& a, const Component& b) { return a.box.left < b.box.left; });
    // Words first, left to right: each piece joins the word beside it that it overlaps most.
    Grouping words;
    std::vector<std::uint32_t> wordOfPiece;
    wordOfPiece.reserve(components.size());
    BoxGrid wordReaches(width, height);
    for (const Component& component : components) {
        Line piece = wordOf(component);
        std::optional<std::uint32_t> best;
        int bestOverlap = -1;
        for (const std::uint32_t word :
             itemsNear(wordReaches, reachOf(piece.box), [](std::uint32_t) { return true; })) {
            const int overlap = verticalOverlap(words.lines[word].box, piece.box);
            if (wordJoins(words.lines[word], piece) && overlap > bestOverlap &&
                !refusedForHeight(words.lines[word], piece)) {
                best = word;
                bestOverlap = overlap;
            }
        }
        if (!best) {
            wordReaches.file(static_cast<std::uint32_t>(words.lines.size()), reachOf(piece.box));
            wordOfPiece.push_back(static_cast<std::uint32_t>(words.lines.size()));
            words.add(piece);
        } else {
            const PixelBox before = reachOf(words.lines[*best].box);
            words.lines[*best] = unite(words.lines[*best], piece);
            wordReaches.file(*best, reachOf(words.lines[*best].box), before);
            wordOfPiece.push_back(*best);
        }
    }
    // A word that grew may now reach one that was started apart from it.
    mergeAll(words, wordJoins, width, height);
    mergeAll(words, lineJoins, width, height);
    mergeAll(words, areStackedHalves, width, height);
    // Stacked, the halves are a line as tall as its digits, whose line gap may now reach a piece that stood
    // too far from half of it (the segments of a narrow 1).
    mergeAll(words, lineJoins, width, height);
    std::vector<std::uint32_t> indexOfLine(words.lines.size(), 0);
    std::vector<LineOfPieces> lines;
    for (std::size_t i = 0; i < words.lines.size(); ++i) {
        if (!words.merged[i]) {
            indexOfLine[i] = static_cast<std::uint32_t>(lines.size());
            lines.push_back({words.lines[i], {}});
        }
    }
    for (std::size_t piece = 0; piece < components.size(); ++piece) {
        lines[indexOfLine[words.holder(wordOfPiece[piece])]].pieces.push_back(components[piece].box);
    }
    return lines;
}

/// Whether `a` and `b` may be the dots of a colon: both small beside the line's tallest piece (see
/// kMaxColonDotShare), `a` above `b` with a gap between them, and one over the other, allowing for a slant.
bool areColonDots(const PixelBox& a, const PixelBox& b, int tallestPiece) {
    const double largest = kMaxColonDotShare * tallestPiece;
    const auto small = [&](const PixelBox& dot) { return dot.height() <= largest && dot.width() <= largest; };
    const int gap = b.top - a.bottom;
    const int slant = std::abs((a.left + a.right) - (b.left + b.right)) / 2;
    return small(a) && small(b) && gap >= 0 && gap <= kMaxColonGapShare * tallestPiece &&
           slant <= std::max(a.width(), b.width()) + kMaxColonSlantShare * tallestPiece;
}

/// Whether the line holds two pieces that may be the dots of a colon (see areColonDots).
bool holdsColonMark(const LineOfPieces& line) {
    const std::vector<PixelBox>& pieces = line.pieces;  // by their left edges
    const double reach = (kMaxColonDotShare + kMaxColonSlantShare) * line.line.tallestPiece + 1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (std::size_t j = i + 1; j < pieces.size() && pieces[j].left <= pieces[i].right + reach; ++j) {
            if (areColonDots(pieces[i], pieces[j], line.line.tallestPiece) ||
                areColonDots(pieces[j], pieces[i], line.line.tallestPiece)) {
                return true;
            }
        }
    }
    return false;
}

/// The baseline of `line` (see kMinLowercaseLetters): the bottom that most of its pieces taller than a letter
/// share, the higher of two as common (a descender reaches below it); none without such pieces.
std::optional<int> baselineOf(const LineOfPieces& line) {
    std::vector<int> bottoms;
    for (const PixelBox& piece : line.pieces) {
        if (piece.height() > kMaxLetterHeightShare * line.line.tallestPiece) {
            bottoms.push_back(piece.bottom);
        }
    }
    std::sort(bottoms.begin(), bottoms.end());
    std::optional<int> baseline;
    std::size_t standing = 0;
    for (std::size_t run = 0; run < bottoms.size();) {
        std::size_t end = run;
        while (end < bottoms.size() && bottoms[end] == bottoms[run]) {
            ++end;
        }
        if (end - run > standing) {  // from the top down: of two as common, the higher stays
            baseline = bottoms[run];
            standing = end - run;
        }
        run = end;
    }
    return baseline;
}

/// Whether `piece` of a line whose tallest piece is `tallest` high is a lowercase letter standing on the
/// line's `baseline` (see kMinLowercaseLetters).
bool isLowercaseLetter(const PixelBox& piece, int tallest, int baseline) {
    return piece.height() >= kMinLetterHeightShare * tallest && piece.height() <= kMaxLetterHeightShare * tallest &&
           piece.width() >= kMinLetterWidthShare * tallest &&
           std::abs(piece.bottom - baseline) <= std::max(1.0, kLetterBaselineShare * tallest);
}

/// Whether the line shows lowercase letters (see kMinLowercaseLetters): words, not a clock time.
bool showsLowercaseLetters(const LineOfPieces& line) {
    const std::optional<int> baseline = baselineOf(line);
    return baseline && std::count_if(line.pieces.begin(), line.pieces.end(), [&](const PixelBox& piece) {
                           return isLowercaseLetter(piece, line.line.tallestPiece, *baseline);
                       }) >= kMinLowercaseLetters;
}

/// Whether a column of the line's gaps between pieces (where no box of a piece taller than a dot reaches) holds two
/// marks fainter than ink one above the other (see kMaxColonDotShare): a colon too small or too faint for its dots to
/// be pieces of ink of their own. `isFaint` tells the grey levels at least halfway from the background to the ink.
bool holdsFaintColon(const LineOfPieces& line, const GreyView& flat, const InkTable& isFaint) {
    const PixelBox& box = line.line.box;
    std::vector<bool> covered(static_cast<std::size_t>(box.width()), false);
    const double largest = kMaxColonDotShare * line.line.tallestPiece;
    for (const PixelBox& piece : line.pieces) {
        if (piece.height() > largest) {  // a dot or a speck may stand in a colon's column
            std::fill(covered.begin() + (piece.left - box.left), covered.begin() + (piece.right - box.left), true);
        }
    }
    // A colon stands between digits: faint marks beside a lowercase letter are the fringes of its ink. The
    // baseline is found for the first column that holds such marks.
    std::optional<std::optional<int>> baseline;
    const auto besideLetter = [&](int x) {
        if (!baseline) {
            baseline = baselineOf(line);
        }
        const PixelBox* left = nullptr;
        const PixelBox* right = nullptr;
        for (const PixelBox& piece : line.pieces) {
            if (piece.height() <= largest) {
                continue;
            }
            if (piece.right <= x && (left == nullptr || piece.right > left->right)) {
                left = &piece;
            } else if (piece.left > x && (right == nullptr || piece.left < right->left)) {
                right = &piece;
            }
        }
        const auto isLetter = [&](const PixelBox* piece) {
            return piece != nullptr && *baseline && isLowercaseLetter(*piece, line.line.tallestPiece, **baseline);
        };
        return isLetter(left) || isLetter(right);
    };
    for (int x = box.left; x < box.right; ++x) {
        if (covered[static_cast<std::size_t>(x - box.left)]) {
            continue;
        }
        int marks = 0;
        int markTop = -1;
        int lastMarkBottom = -1;
        for (int y = box.top; y <= box.bottom; ++y) {
            const bool faint = y < box.bottom && isFaint[flat.at(x, y)];
            if (faint && markTop < 0) {
                markTop = y;
            } else if (!faint && markTop >= 0) {
                const bool apart =
                    lastMarkBottom < 0 || markTop - lastMarkBottom >= kMinFaintGapShare * line.line.tallestPiece;
                marks = y - markTop <= largest && apart ? marks + 1 : kMaxFaintMarks + 1;
                markTop = -1;
                lastMarkBottom = y;
            }
        }
        if (marks >= 2 && marks <= kMaxFaintMarks && !besideLetter(x)) {
            return true;
        }
    }
    return false;
}

/// Whether the line is mostly specks (see kMaxSpeckShare): grain or noise, whose pieces joined into a line,
/// not text, whose specks (dots, full stops, the segments of an unlit display) stand beside its glyphs.
bool isSpeckled(const LineOfPieces& line) {
    const double largest = kMaxSpeckShare * line.line.tallestPiece;
    const auto specks = std::count_if(line.pieces.begin(), line.pieces.end(), [&](const PixelBox& piece) {
        return piece.height() <= largest && piece.width() <= largest;
    });
    return static_cast<double>(specks) > kMaxSpecksPerGlyph * static_cast<double>(line.pieces.size() - specks) + 2;
}

/// Whether the line is about as short as a clock time and a word, to be read though it shows no colon
/// (see kMaxUnmarkedLineWidth), and shows no lowercase letters.
bool mayHoldGluedColon(const LineOfPieces& line) {
    const double width = line.line.box.width();
    const double tallest = line.line.tallestPiece;
    return width <= kMaxUnmarkedLineWidth * tallest &&
           (line.pieces.size() == 1 ? width >= kMinGluedBadgeWidth * tallest : width >= kMinGluedLineWidth * tallest) &&
           !showsLowercaseLetters(line);
}

/// Marks the short lines of `lines` (see mayHoldGluedColon) that stand apart from other text: a colon
/// glued to a digit (small or blurred text, outlines) shows no mark, and such a line may be a clock time.
/// A short line with another line of text of about its height beside it in its row (a word or more, within
/// kTextNeighbourGap of its tallest piece) is a piece of running text that the icon rule parted, not a clock.
void markGluedColons(std::vector<TextLine>& lines, const std::vector<bool>& shortLines, const std::vector<int>& tallest,
                     int width, int height) {
    BoxGrid boxes(width, height);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        boxes.file(static_cast<std::uint32_t>(i), lines[i].box);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].holdsColonMark || !shortLines[i]) {
            continue;
        }
        const PixelBox& box = lines[i].box;
        const int reach = static_cast<int>(kTextNeighbourGap * tallest[i]) + 1;
        bool besideText = false;
        boxes.visitNear({box.left - reach, box.top, box.right + reach, box.bottom}, [&](std::uint32_t j) {
            const PixelBox& other = lines[j].box;
            besideText = besideText || (j != i && sameRow(box, other) && horizontalGap(box, other) <= reach &&
                                        other.width() >= kMinTextNeighbourWidth * tallest[i] &&
                                        other.height() >= kIconMinHeightShare * box.height() &&
                                        box.height() >= kIconMinHeightShare * other.height());
        });
        lines[i].holdsColonMark = !besideText;
    }
}

/// Whether the line in `box` of `flat` stands in a texture (see kSurroundShare): `isInk` tells its ink, and
/// `blanked`, over `blocks`, the blocks taken for background as speckle, whose pixels count as changing.
bool standsInTexture(const PixelBox& box, const GreyView& flat, const InkTable& isInk, const SpeckleBlocks& blocks,
                     const std::vector<bool>& blanked) {
    const int margin = std::max(kMinSurroundMargin, static_cast<int>(std::ceil(kSurroundShare * box.height())));
    const PixelBox around{std::max(0, box.left - margin), std::max(0, box.top - margin),
                          std::min(flat.width, box.right + margin), std::min(flat.height, box.bottom + margin)};
    const auto inSurroundings = [&](int x, int y) {
        return x < around.right && y < around.bottom &&
               (x < box.left || x >= box.right || y < box.top || y >= box.bottom);
    };
    std::size_t changes = 0;
    std::size_t pairs = 0;
    for (int y = around.top; y < around.bottom; ++y) {
        for (int x = around.left; x < around.right; ++x) {
            if (!inSurroundings(x, y)) {
                x = box.right - 1;  // past the box, which is not its own surroundings
                continue;
            }
            if (blanked[blocks.indexOf(x, y)]) {
                pairs += 2;
                changes += 2;
                continue;
            }
            const bool ink = isInk[flat.at(x, y)];
            for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                if (inSurroundings(nx, ny)) {
                    ++pairs;
                    changes += ink != isInk[flat.at(nx, ny)] ? 1 : 0;
                }
            }
        }
    }
    return pairs > 0 && static_cast<double>(changes) >= kMinSurroundChange * static_cast<double>(pairs);
}

/// The levels of `flat` beyond its background from `ink`: as far from the background's mean on the other
/// side as the ink's nearest level is on its own (the outline of light text, darker than the background).
InkTable beyondBackgroundOf(const InkLevels& ink) {
    InkTable table{};
    const int mirror = static_cast<int>(std::lround(2 * ink.backgroundMean)) - (ink.first == 0 ? ink.last : ink.first);
    for (int level = 0; level < kGreyLevels; ++level) {
        table[static_cast<std::size_t>(level)] = ink.first == 0 ? level >= mirror : level <= mirror;
    }
    return table;
}

/// The 8-connected piece of the levels that `isShade` takes in `flat`, within `region`, that holds (x, y),
/// marking its pixels in `seen` (one a pixel of the region, row by row); its box.
PixelBox shadePieceAt(const GreyView& flat, const InkTable& isShade, const PixelBox& region, int x, int y,
                      std::vector<bool>& seen) {
    const auto index = [&](int px, int py) {
        return static_cast<std::size_t>(py - region.top) * static_cast<std::size_t>(region.width()) +
               static_cast<std::size_t>(px - region.left);
    };
    std::vector<std::pair<int, int>> pixels{{x, y}};
    seen[index(x, y)] = true;
    PixelBox piece{x, y, x + 1, y + 1};
    for (std::size_t next = 0; next < pixels.size(); ++next) {
        const auto [px, py] = pixels[next];
        piece = unite(piece, PixelBox{px, py, px + 1, py + 1});
        for (int ny = std::max(py - 1, region.top); ny <= std::min(py + 1, region.bottom - 1); ++ny) {
            for (int nx = std::max(px - 1, region.left); nx <= std::min(px + 1, region.right - 1); ++nx) {
                if (!seen[index(nx, ny)] && isShade[flat.at(nx, ny)]) {
                    seen[index(nx, ny)] = true;
                    pixels.emplace_back(nx, ny);
                }
            }
        }
    }
    return piece;
}

/// Whether `piece` has the shape and place of a sign drawn in outline only before the line in `box` (see
/// kOutlinedSignReach).
bool isOutlinedSignOf(const PixelBox& piece, const PixelBox& box) {
    const int height = box.height();
    const double centre = (piece.top + piece.bottom) / 2.0 - box.top;
    return piece.height() <= kMaxOutlinedSignHeight * height && piece.width() >= kMinOutlinedSignWidth * height &&
           piece.width() >= kMinOutlinedSignAspect * piece.height() && centre >= kOutlinedSignTop * height &&
           centre <= kOutlinedSignBottom * height && box.left - piece.right <= kOutlinedSignGap * height;
}

/// The box of the line in `box` of `flat` widened to its sign when it has one drawn in outline only (see
/// kOutlinedSignReach): `isInk` and `isBeyond` tell the ink and the shade beyond the background.
PixelBox withOutlinedSign(const PixelBox& box, const GreyView& flat, const InkTable& isInk, const InkTable& isBeyond) {
    // Short of the column just before the line, where the first glyph's outline stands.
    const PixelBox region{std::max(0, box.left - static_cast<int>(std::ceil(kOutlinedSignReach * box.height()))),
                          box.top, box.left - 1, box.bottom};
    if (region.width() <= 0) {
        return box;
    }
    std::vector<bool> seen(static_cast<std::size_t>(region.width()) * static_cast<std::size_t>(region.height()), false);
    std::optional<PixelBox> sign;
    for (int y = region.top; y < region.bottom; ++y) {
        for (int x = region.left; x < region.right; ++x) {
            if (seen[static_cast<std::size_t>(y - region.top) * static_cast<std::size_t>(region.width()) +
                     static_cast<std::size_t>(x - region.left)] ||
                !isBeyond[flat.at(x, y)]) {
                continue;
            }
            const PixelBox piece = shadePieceAt(flat, isBeyond, region, x, y, seen);
            if (isOutlinedSignOf(piece, box) && (!sign || piece.right > sign->right)) {
                sign = piece;
            }
        }
    }
    if (!sign) {
        return box;
    }
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = sign->left; x < box.left; ++x) {
            if (isInk[flat.at(x, y)]) {
                return box;
            }
        }
    }
    return {sign->left, box.top, box.right, box.bottom};
}

/// The box of the glyphs of the line in `box` of `flat` inside their outline, when its ink (`isInk`) is the
/// outline of glyphs in the shade beyond the background (`isBeyond`, see kMinOutlinedGlyphShare); `box`
/// otherwise.
PixelBox glyphsInsideOutline(const PixelBox& box, const GreyView& flat, const InkTable& isInk,
                             const InkTable& isBeyond) {
    std::size_t ink = 0;
    std::size_t beyond = 0;
    PixelBox glyphs{box.right, box.bottom, box.left, box.top};
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const std::uint8_t level = flat.at(x, y);
            if (isInk[level]) {
                ++ink;
            } else if (isBeyond[level]) {
                ++beyond;
                glyphs = unite(glyphs, PixelBox{x, y, x + 1, y + 1});
            }
        }
    }
    if (beyond == 0 || static_cast<double>(beyond) < kMinOutlinedGlyphShare * static_cast<double>(ink) ||
        glyphs.left <= box.left || glyphs.top <= box.top || glyphs.right >= box.right || glyphs.bottom >= box.bottom ||
        glyphs.height() < kMinOutlinedGlyphHeight * box.height()) {
        return box;
    }
    // Glyphs with no shade inside (a sign's thin stroke lost in its outline) still take their outline off.
    const int outline =
        std::min({glyphs.left - box.left, glyphs.top - box.top, box.right - glyphs.right, box.bottom - glyphs.bottom});
    return {box.left + outline, box.top + outline, box.right - outline, box.bottom - outline};
}

/// Rows from top to bottom, each from left to right.
std::vector<TextLine> inReadingOrder(std::vector<TextLine> boxes) {
    std::sort(boxes.begin(), boxes.end(),
              [](const TextLine& a, const TextLine& b) { return a.box.top + a.box.bottom < b.box.top + b.box.bottom; });
    std::vector<TextLine> ordered;
    std::size_t rowStart = 0;
    while (rowStart < boxes.size()) {
        std::size_t rowEnd = rowStart + 1;
        while (rowEnd < boxes.size() && sameRow(boxes[rowStart].box, boxes[rowEnd].box)) {
            ++rowEnd;
        }
        std::sort(boxes.begin() + static_cast<std::ptrdiff_t>(rowStart),
                  boxes.begin() + static_cast<std::ptrdiff_t>(rowEnd),
                  [](const TextLine& a, const TextLine& b) { return a.box.left < b.box.left; });
        ordered.insert(ordered.end(), boxes.begin() + static_cast<std::ptrdiff_t>(rowStart),
                       boxes.begin() + static_cast<std::ptrdiff_t>(rowEnd));
        rowStart = rowEnd;
    }
    return ordered;
}

/// Whether the two ink splits `two` and `three` of a flattened picture whose histogram is `histogram` find the
/// same lines (see findTextLinesWithMarks).
bool inkSplitsAgree(const GreyHistogram& histogram, const InkLevels& two, const InkLevels& three) {
    if (two.contrast < kMinContrast || three.contrast < kMinContrast) {
        return two.contrast < kMinContrast && three.contrast < kMinContrast;
    }
    const InkTable twoInk = inkTableOf(two);
    const InkTable threeInk = inkTableOf(three);
    const InkTable twoFaint = inkTableOf(faintOf(two));
    const InkTable threeFaint = inkTableOf(faintOf(three));
    for (std::size_t level = 0; level < histogram.size(); ++level) {
        if (histogram[level] > 0 && (twoInk[level] != threeInk[level] || twoFaint[level] != threeFaint[level])) {
            return false;
        }
    }
    return true;
}

std::uint8_t medianOf3(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

/// The slashes among `components` that stand in one of `lines` (see kMaxSlashAspect), taken out of it (the
/// others keep their order) when there are any.
std::vector<PixelBox> takeSlashes(std::vector<Component>& components, const std::vector<LineOfPieces>& lines, int width,
                                  int height) {
    std::vector<bool> isSlash(components.size(), false);
    std::vector<PixelBox> slashes;
    std::optional<BoxGrid> lineBoxes;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Component& component = components[i];
        if (!hasSlashShape(component)) {
            continue;
        }
        if (!lineBoxes) {
            lineBoxes.emplace(width, height);
            for (std::size_t line = 0; line < lines.size(); ++line) {
                lineBoxes->file(static_cast<std::uint32_t>(line), lines[line].line.box);
            }
        }
        lineBoxes->visitNear(component.box, [&](std::uint32_t line) {
            const PixelBox& box = lines[line].line.box;
            isSlash[i] = isSlash[i] || (contains(box, component.box) &&
                                        component.box.height() >= kMinSlashHeightShare * box.height());
        });
        if (isSlash[i]) {
            slashes.push_back(component.box);
        }
    }
    if (!slashes.empty()) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < components.size(); ++i) {
            if (!isSlash[i]) {
                components[kept++] = components[i];
            }
        }
        components.resize(kept);
    }
    return slashes;
}

/// The text lines among `lines` of `flat` (whose ink and faint ink `isInk` and `isFaint` tell, and whose
/// blocks `blanked` took for background as speckle), with their colon marks, in reading order.
std::vector<TextLine> textLinesOf(const std::vector<LineOfPieces>& lines, const GreyView& flat, const InkTable& isInk,
                                  const InkTable& isFaint, const SpeckleBlocks& blocks,
                                  const std::vector<bool>& blanked) {
    std::vector<TextLine> found;
    std::vector<bool> shortLines;
    std::vector<int> tallest;
    for (const LineOfPieces& line : lines) {
        // A line narrower than it is high cannot hold a clock time (four characters at the least); the
        // network is not run over it.
        if (line.line.tallestPiece >= kMinTextHeight && line.line.box.width() >= line.line.box.height() &&
            !line.line.inChain && !isSpeckled(line)) {
            found.push_back({line.line.box, holdsColonMark(line) || holdsFaintColon(line, flat, isFaint)});
            shortLines.push_back(mayHoldGluedColon(line));
            tallest.push_back(line.line.tallestPiece);
        }
    }
    markGluedColons(found, shortLines, tallest, flat.width, flat.height);
    for (TextLine& line : found) {
        // A line in a texture is never read; it still stands in its row beside the others.
        line.holdsColonMark = line.holdsColonMark && !standsInTexture(line.box, flat, isInk, blocks, blanked);
    }
    return inReadingOrder(std::move(found));
}

}  // namespace

GreyImage medianOf3x3(const GreyView& grey) {
    const auto width = static_cast<std::size_t>(grey.width);
    GreyImage median{grey.width, grey.height, std::vector<std::uint8_t>(width * static_cast<std::size_t>(grey.height))};
    std::vector<std::uint8_t>& out = median.pixels;
    if (out.empty()) {
        return median;
    }
    // Each column's three pixels sorted (low, middle, high), the picture's edge repeated outwards by one
    // column on either side. The median of nine is the median of the largest low, the median middle and the
    // smallest high of the three columns.
    std::vector<std::uint8_t> sorted(3 * (width + 2));
    // Plain pointers, which the stores of bytes cannot be taken to change, so that the compiler does many
    // pixels at once.
    std::uint8_t* const low = sorted.data();
    std::uint8_t* const middle = low + width + 2;
    std::uint8_t* const high = middle + width + 2;
    std::uint8_t* const pixels = out.data();
    for (int y = 0; y < grey.height; ++y) {
        const std::uint8_t* above = grey.pixels + static_cast<std::size_t>(std::max(y - 1, 0)) * width;
        const std::uint8_t* row = grey.pixels + static_cast<std::size_t>(y) * width;
        const std::uint8_t* below = grey.pixels + static_cast<std::size_t>(std::min(y + 1, grey.height - 1)) * width;
        // One loop for each, so that the compiler need check few pointers for overlap.
        for (std::size_t x = 0; x < width; ++x) {
            low[x + 1] = std::min(std::min(above[x], row[x]), below[x]);
        }
        for (std::size_t x = 0; x < width; ++x) {
            middle[x + 1] = medianOf3(above[x], row[x], below[x]);
        }
        for (std::size_t x = 0; x < width; ++x) {
            high[x + 1] = std::max(std::max(above[x], row[x]), below[x]);
        }
        low[0] = low[1];
        middle[0] = middle[1];
        high[0] = high[1];
        low[width + 1] = low[width];
        middle[width + 1] = middle[width];
        high[width + 1] = high[width];
        std::uint8_t* target = pixels + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            target[x] = medianOf3(std::max(std::max(low[x], low[x + 1]), low[x + 2]),
                                  medianOf3(middle[x], middle[x + 1], middle[x + 2]),
                                  std::min(std::min(high[x], high[x + 1]), high[x + 2]));
        }
    }
    return median;
}

struct LinePicture::Prepared {
    int width = 0;
    int height = 0;
    bool holdsInk = false;  ///< false when too small or too flat for any split to find ink (see isTooFlatForInk)
    std::vector<std::uint8_t> flat;  ///< flattened
    InkLevels twoClasses;
    InkLevels threeClasses;
    bool splitsAgree = true;  ///< see inkSplitsAgree
};

LinePicture::LinePicture(const GreyView& grey) : prepared_(std::make_unique<Prepared>()) {
    Prepared& prepared = *prepared_;
    prepared.width = grey.width;
    prepared.height = grey.height;
    prepared.holdsInk = grey.width >= 2 && grey.height >= 2 && !isTooFlatForInk(grey);
    if (!prepared.holdsInk) {
        return;
    }
    prepared.flat = flattened(grey);
    const GreyView flat{prepared.flat.data(), grey.width, grey.height};
    const GreyHistogram histogram = histogramOf(flat);
    prepared.twoClasses = twoClassInk(flat, histogram);
    prepared.threeClasses = threeClassInk(flat, histogram);
    prepared.splitsAgree = inkSplitsAgree(histogram, prepared.twoClasses, prepared.threeClasses);
}

LinePicture::LinePicture(LinePicture&&) noexcept = default;
LinePicture& LinePicture::operator=(LinePicture&&) noexcept = default;
LinePicture::~LinePicture() = default;

std::vector<TextLine> findTextLinesWithMarks(const LinePicture& picture, InkSplit inkSplit, bool* splitsAgree,
                                             bool* speckled) {
    const LinePicture::Prepared& prepared = *picture.prepared_;
    if (speckled != nullptr) {
        *speckled = false;
    }
    if (splitsAgree != nullptr) {
        *splitsAgree = prepared.splitsAgree;
    }
    if (!prepared.holdsInk) {
        return {};
    }
    const int width = prepared.width;
    const int height = prepared.height;
    const InkLevels inkLevels = inkSplit == InkSplit::ThreeClasses ? prepared.threeClasses : prepared.twoClasses;
    if (inkLevels.contrast < kMinContrast || inkLevels.last < inkLevels.first) {
        return {};
    }
    const InkTable isInkLevel = inkTableOf(inkLevels);
    const InkTable isFaintLevel = inkTableOf(faintOf(inkLevels));
    const SpeckleBlocks blocks(width, height);
    std::vector<bool> blanked;
    // The flat picture, or this look's own copy when it takes speckle for background with its own split.
    std::vector<std::uint8_t> blankedFlat;
    const std::vector<std::uint8_t>* flatPixels = &prepared.flat;
    if (const std::optional<std::uint8_t> background = backgroundLevelOf(inkLevels.backgroundMean, isFaintLevel)) {
        blanked = speckleToBlank(prepared.flat, blocks, width, inkLevels);
        const auto blankedBlocks = std::count(blanked.begin(), blanked.end(), true);
        if (blankedBlocks > 0) {
            blankedFlat = prepared.flat;
            blankSpeckle(blankedFlat, blocks, width, blanked, *background);
            flatPixels = &blankedFlat;
        }
        if (speckled != nullptr) {
            *speckled =
                static_cast<double>(blankedBlocks) / static_cast<double>(blanked.size()) >= kMinSpeckledPictureShare;
        }
    } else {
        blanked.assign(static_cast<std::size_t>(blocks.columns()) * static_cast<std::size_t>(blocks.rows()), false);
    }
    const GreyView flat{flatPixels->data(), width, height};
    // By value: the passes that use it store bytes, which could otherwise be taken to change what it reads.
    const auto isInk = [levels = inkLevels, pixels = flat.pixels](std::size_t at) {
        return isInkLevelOf(levels, pixels[at]);
    };
    Pieces pieces = connectedPieces(width, height, isInk, classDepths(width, height, isInk), true);
    std::vector<Component> components =
        textComponents(withTextInHighlights(withTextInBadges(std::move(pieces.ink), pieces.holes, isInk, width, height), isInk,
                                            width, height),
                       width, height);
    pieces = {};
    components = withTextInsideSolidPieces(std::move(components), flat, isInkLevel);
    dropSolidShapes(components);
    dropFullHeightPieces(components, height);
    std::vector<LineOfPieces> lines = groupIntoLines(components, {}, width, height);
    // The slashes (see kMaxSlashAspect) part the lines they stand in, which are found again without them.
    const std::vector<PixelBox> slashes = takeSlashes(components, lines, width, height);
    if (!slashes.empty()) {
        lines = groupIntoLines(std::move(components), slashes, width, height);
    }
    std::vector<TextLine> found = textLinesOf(lines, flat, isInkLevel, isFaintLevel, blocks, blanked);
    const InkTable isBeyondLevel = beyondBackgroundOf(inkLevels);
    for (TextLine& line : found) {
        if (line.holdsColonMark) {  // a sign stands before a clock time, which has a colon
            line.box = glyphsInsideOutline(withOutlinedSign(line.box, flat, isInkLevel, isBeyondLevel), flat,
                                           isInkLevel, isBeyondLevel);
        }
    }
    return found;
}

std::vector<TextLine> findTextLinesWithMarks(const GreyView& grey, InkSplit inkSplit, bool* splitsAgree,
                                             bool* speckled) {
    return findTextLinesWithMarks(LinePicture(grey), inkSplit, splitsAgree, speckled);
}

std::vector<PixelBox> findTextLines(const GreyView& grey, InkSplit inkSplit) {
    std::vector<PixelBox> boxes;
    for (const TextLine& line : findTextLinesWithMarks(grey, inkSplit)) {
        boxes.push_back(line.box);
    }
    return boxes;
}

}  // namespace trr::clock_text
