#pragma once

// Banners: big digits that a terminal prints as many small characters on its character grid (a figure of '#'
// characters, a few text rows high). The line finder takes each row of such characters for a line of text of
// its own; read cell by cell, the same picture is a dot-matrix digit, which the networks know.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "clock_text/clock_time_tests.h"
#include "clock_text/grey_image.h"
#include "clock_text/line_finding.h"
#include "clock_text/looks.h"
#include "clock_text/text_item.h"

namespace trr::clock_text {

/// The look taken when no other look reads a time: the lines of each banner's picture (bannerPictures),
/// read on it.
inline constexpr Look kBannerLook{InkSplit::TwoClasses, false, false, true};

/// The banner look is taken only on pictures of at most this many pixels: a region around a banner (one of
/// 7 rows of 40 px cells, 40 columns wide, is a quarter of it), not a screen of terminal text, whose rows on
/// one pitch would cost a search of the grid over all of it.
inline constexpr long kMaxBannerPixels = 1L << 20;

/// A terminal's character grid: the size of a character cell and where the cell at column 0, row 0 begins.
struct CharacterGrid {
    int cellWidth = 0;
    int cellHeight = 0;
    int left = 0;
    int top = 0;
};

/// A banner needs at least this many lines of one height on the first look, in at least kMinBannerRows rows
/// of the grid: fewer is text, or a banner too small to be read.
inline constexpr int kMinBannerLines = 5;
/// The fewest character rows a banner digit stands on; the smallest banner fonts draw digits five rows high.
inline constexpr int kMinBannerRows = 4;
/// A banner of more character rows than this is a page of text, which the grid makes no digit of.
inline constexpr int kMaxBannerRows = 16;

/// The height of a text row of the grid when `firstLines` (the first look's lines) look like rows of a banner:
/// at least kMinBannerLines lines of about one height whose tops lie on a common pitch, over at least
/// kMinBannerRows rows, the pitch more than the height (rows apart) and at most twice and a half of it.
/// nullopt when they do not: the trivial check before anything else of the banner look is done.
[[nodiscard]] std::optional<int> bannerRowPitch(const std::vector<TextLine>& firstLines);

/// What one cell of a banner's grid holds. Most banner fonts light a cell with one character; some draw each
/// dot of a digit with two ("_|", a block and its shadow), whose halves differ, so that the ink repeats itself
/// only every two characters and a grid of one character draws each dot as two unlike cells.
enum class CellSpan {
    OneCharacter,
    TwoCharacters,
};

/// The character grid of `grey` with rows `rowPitch` apart: the cell width is the horizontal shift at which its
/// ink best repeats itself (between 0.35 and 0.8 of the row pitch, as terminal fonts are, or twice that for
/// cells of TwoCharacters), and the grid lines fall where the ink is least. nullopt when no shift repeats the
/// ink.
[[nodiscard]] std::optional<CharacterGrid> findCharacterGrid(const GreyView& grey, int rowPitch,
                                                           CellSpan span = CellSpan::OneCharacter);

/// One banner drawn cell by cell, and where it stands in the picture it was taken from.
struct BannerPicture {
    /// Dark ink on white, each lit character cell a block as wide as the cell's aspect makes it, blurred by a
    /// third of its height so that a dot-matrix digit reads as strokes and a small cross as a dot.
    GreyImage picture;
    int firstColumn = 0;  ///< the grid's column at the picture's left edge (which may lie left of the picture)
    int firstRow = 0;     ///< the grid's row at its top edge
    int cellWidth = 0;    ///< pixels of `picture` a character cell
    int cellHeight = 0;
};

/// The heights in pixels of a character cell on the BannerPictures read, in turn: the networks read a banner
/// at one height surely where at another they are unsure (a third of the digits read at line height 32 is
/// off by a pixel a stroke).
inline constexpr std::array<int, 3> kBannerCellHeights{7, 6, 8};

/// How a banner's picture draws small crosses of lit cells. Banner fonts draw a colon's dots and a point as a
/// cross of five cells, which blurred stands nearly as high as a digit's bar is long: some readings read the
/// colon so, some read it only when each cross is drawn as a dot of one cell, as dot-matrix fonts draw it.
enum class BannerDots {
    AsDrawn,
    CrossesAsDots,  ///< a piece of at most 3 x 3 lit cells, lit in its middle and apart from the others
};

/// The character cells of a picture on a grid and how much of each its ink covers, worked out once for the
/// banners drawn of them at every cell height.
class BannerCells {
public:
    BannerCells(const GreyView& grey, const CharacterGrid& grid);
    BannerCells(const BannerCells&) = delete;
    BannerCells& operator=(const BannerCells&) = delete;
    BannerCells(BannerCells&&) noexcept;
    BannerCells& operator=(BannerCells&&) noexcept;
    ~BannerCells();

    /// The banners of the picture on the grid: each run of kMinBannerRows to kMaxBannerRows consecutive grid
    /// rows that hold ink, drawn cell by cell, `cellHeight` pixels a cell (see BannerPicture), small crosses as
    /// `dots` says; with CrossesAsDots, only the banners that hold a cross. A cell holds ink when its ink
    /// covers at least a third as much of it as the cell covered most.
    [[nodiscard]] std::vector<BannerPicture> pictures(int cellHeight, BannerDots dots = BannerDots::AsDrawn) const;

private:
    struct Coverage;
    CharacterGrid grid_;
    std::unique_ptr<const Coverage> coverage_;  ///< null when the picture has no contrast or the grid no cells
};

/// BannerCells(`grey`, `grid`).pictures(`cellHeight`, `dots`).
[[nodiscard]] std::vector<BannerPicture> bannerPictures(const GreyView& grey, const CharacterGrid& grid, int cellHeight,
                                                        BannerDots dots = BannerDots::AsDrawn);

/// A clock time read at two cell heights, each at least this confidently, is taken though neither reading
/// reaches kMinLaterLookConfidence: readings of two pictures drawn apart agree by chance far more rarely than
/// one reading is sure by chance.
inline constexpr float kMinAgreedConfidence = 0.5F;

/// Of `readings`, the items of the banners read at each cell height, the one that holds the most confident
/// item that may be a clock time (`mayBeClockTime`) and that another of them reads too, both at least
/// kMinAgreedConfidence; nullopt when none does.
[[nodiscard]] std::optional<std::size_t> agreedBannerReading(const std::vector<std::vector<TextItem>>& readings,
                                                           TextTest mayBeClockTime);

/// `box` on `banner`'s picture as a box of `grey`, which it was taken from with `grid`, cut to `grey`.
[[nodiscard]] PixelBox boxInPicture(const PixelBox& box, const BannerPicture& banner, const CharacterGrid& grid,
                                    const GreyView& grey);

// Banners of other characters (lines of box drawing, blocks of quadrants, '_' and '|' strokes) give no rows
// on one pitch: their rows join into pieces of two or three rows, or into one line. Seen from afar, the
// characters merge into the strokes of the digits, as a person sees them.

/// The fewest lines of the first look, each just below another, that make a picture worth seeing from afar:
/// the rows of a banner, which the view from afar joins. Text shows no such stack, and seen from afar it loses
/// what tells a colon from a semicolon and a word from a blot.
inline constexpr int kMinStackedRows = 3;

/// Whether at least kMinStackedRows of `firstLines` stand each just below another: at most its own or the
/// other's height below it (whichever is less), and overlapping it across half the narrower one's width.
[[nodiscard]] bool holdsStackedRows(const std::vector<TextLine>& firstLines);

/// Whether `box` holds two of `firstLines` (their middles in it) one above the other: a line seen from afar
/// that joins rows of a banner, not a line of text that the first look found as it is.
[[nodiscard]] bool joinsStackedLines(const PixelBox& box, const std::vector<TextLine>& firstLines);

/// The look at a picture from afar, taken when no look before it, the banner look included, reads a time.
inline constexpr Look kFarLook{.inkSplit = InkSplit::TwoClasses, .medianFiltered = false, .fromAfar = true};

/// The factors by which the look from afar shrinks a picture, in turn.
inline constexpr std::array<int, 2> kFarFactors{3, 2};

/// The look at the lines found on the picture seen from afar, read on the picture itself, taken when no look
/// before it reads a time, on a picture whose first look's lines stand in no stack (holdsStackedRows): the
/// segments of a display that stand apart, which the first look takes for pieces of no line or for lines of
/// their own, join into digits from afar, and the digits read at the picture's own resolution. A banner's
/// rows are read from afar as they are seen (kFarLook): at their own resolution its characters read as
/// other digits, and surely ("9:04" for 91:04 in box-drawing lines).
inline constexpr Look kFoundFromAfarLook{
    .inkSplit = InkSplit::TwoClasses, .medianFiltered = false, .foundFromAfar = true};

/// A picture's ink, counted once for all the factors it is seen from afar by.
class InkSeenFromAfar {
public:
    explicit InkSeenFromAfar(const GreyView& grey);

    /// The picture's ink (dark on white) as seen from `factor` times as far: each pixel as dark as the share of
    /// ink in the square of `factor` pixels it stands for, widened by half of it to each side (full ink at 0.3),
    /// with a margin of two pixels. Gaps between a terminal's cells vanish and thin strokes thicken. Empty when
    /// the picture has no contrast.
    [[nodiscard]] GreyImage seenBy(int factor) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<int> sums_;  ///< the ink of every rectangle from the corner; empty without contrast
};

/// InkSeenFromAfar(`grey`).seenBy(`factor`).
[[nodiscard]] GreyImage seenFromAfar(const GreyView& grey, int factor);

/// `box` on seenFromAfar(`grey`, `factor`) as a box of `grey`, cut to `grey`.
[[nodiscard]] PixelBox farBoxInPicture(const PixelBox& box, int factor, const GreyView& grey);

// Banners of box drawing and half blocks draw strokes that reach across each cell, but a terminal's font
// leaves a pixel or two between its rows: the line finder takes each row for a line of its own, and from afar
// the digits stand too small to be read surely. With those gaps closed, the banner is digits of solid strokes
// at the picture's own size.

/// The look at the picture's ink with its rows joined, taken as a third drawing of the look from afar when
/// neither factor reads a time.
inline constexpr Look kRowsJoinedLook{.inkSplit = InkSplit::TwoClasses, .medianFiltered = false, .rowsJoined = true};

/// The gaps that withRowsJoined closes reach at most this share of the height of the stacked lines: a row's
/// gap to the next of a banner, not the space between a line of text and the banner.
inline constexpr double kMaxJoinedGapOfHeight = 0.3;

/// The longest gap, in pixels, between the rows of a banner of `firstLines` that stand in a stack
/// (holdsStackedRows) for withRowsJoined to close: kMaxJoinedGapOfHeight of the median height of the lines
/// stacked just below or above another, rounded. 0 when they stand in no stack.
[[nodiscard]] int joinedRowsGap(const std::vector<TextLine>& firstLines);

/// Pixels of margin around the picture withRowsJoined draws, so that its ink stands clear of the edges.
inline constexpr int kJoinedMargin = 8;

/// Whether `readBefore` (what the looks at the picture itself read) holds a clock time (`mayBeClockTime`) read
/// with kMinAgreedConfidence or more that `kept` (what a drawing of the picture read) does not: the picture
/// read as it is, unsure, and a drawing of it, sure, tell two times apart ("79:27" and "78:27" where a font's 9
/// has a tail), and neither is taken. The least changed picture is the likeliest to be right, and too unsure
/// to be taken on its own.
[[nodiscard]] bool contradicts(const std::vector<TextItem>& readBefore, const std::vector<TextItem>& kept,
                               TextTest mayBeClockTime);

/// `grey`'s ink (as seenFromAfar takes it) drawn dark on white, each gap of at most `gap` pixels of background
/// between two pixels of ink one above the other filled, with a margin of kJoinedMargin. Empty when the
/// picture has no contrast or `gap` is not positive.
[[nodiscard]] GreyImage withRowsJoined(const GreyView& grey, int gap);

}  // namespace trr::clock_text
