#pragma once

// The rules that turn a line's decoded path into its items, apart from the network and the picture: a colon
// with a tail read as the semicolon it is, the gaps that part an icon from the text, ink left unread at the
// line's ends, and the path parted into items at the icons that stand apart.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "clock_text/ctc_decoding.h"
#include "clock_text/grey_image.h"
#include "clock_text/line_input.h"
#include "clock_text/text_item.h"

namespace trr::clock_text {

/// A line's items as one network reads them, left to right.
using LineReading = std::vector<TextItem>;

/// What each output class reads as. Class 0 is the CTC blank; then the alphabet; then one class for every
/// other glyph, and last one for an icon, which reads as nothing but parts the line.
inline constexpr std::array<std::string_view, 21> kClassTexts{"",  "0",      "1",      "2", "3",      "4", "5",
                                                              "6", "7",      "8",      "9", ":",      ".", ",",
                                                              "-", "\u2212", "\u2013", "O", "\uff2f", " ", "\ufffd"};
inline constexpr int kIconClass = static_cast<int>(kClassTexts.size());
/// The classes the networks score at each step.
inline constexpr int kClassCount = kIconClass + 1;
inline constexpr int kSpaceClass = kIconClass - 2;
inline constexpr int kOtherGlyphClass = kIconClass - 1;
inline constexpr int kColonClass = 11;
inline constexpr int kFullStopClass = 12;
inline constexpr int kCommaClass = 13;
/// The three signs (-, U+2212, U+2013) are classes kSignClass to kSignClass + 2.
inline constexpr int kSignClass = 14;
static_assert(kClassTexts[kSpaceClass] == " " && kClassTexts[kOtherGlyphClass] == "\ufffd");
/// The digits 0 to 9 are classes kDigit0Class to kDigit9Class.
inline constexpr int kDigit0Class = 1;
inline constexpr int kDigit9Class = 10;
static_assert(kClassTexts[kDigit0Class] == "0" && kClassTexts[kDigit9Class] == "9" && kClassTexts[kColonClass] == ":");
static_assert(kClassTexts[kFullStopClass] == "." && kClassTexts[kCommaClass] == "," && kClassTexts[kSignClass] == "-");
/// The letter O, plain and fullwidth, which a reading may hold where a zero is drawn as round as an O.
inline constexpr int kLetterOClass = 17;
static_assert(kClassTexts[kLetterOClass] == "O" && kClassTexts[kLetterOClass + 1] == "\uff2f");
/// A colon found to be a semicolon; it reads as one, though the network has no class for it.
inline constexpr int kSemicolonMark = -1;

/// The horizontal margin added around the ink box before scaling, in ink heights, as in training.
inline constexpr double kHorizontalMargin = 0.25;
/// The margin at an end where ink went unread, for the line's second reading (see marginsToReadAgain).
inline constexpr double kWideMargin = 0.5;
/// Ink reaching further than this, in ink heights, before the first or after the last symbol read is ink
/// the network read nothing from. A clock's first and last characters are read within about half a height
/// of the ink's ends; the network may pass over a sign at the very edge of its input (read again with
/// kWideMargin there, it is read) or a glyph glued to a clock ("#12:34"), which must not leave a clock.
/// A glued glyph leaves 0.9 heights or more unread; 0.6 to 0.8 measure alike (0.8 two pictures better).
inline constexpr double kMaxUnreadInk = 0.8;

/// Where a colon's ink reaches below the baseline of the text beside it by more than this share of the
/// text's height, it is a semicolon ("12;34"): at 10 px its tail is a pixel or two, which the network
/// takes for a colon's lower dot. Rows below the line's box are looked at down to kTailSearch heights, as
/// a faint tail may lie outside the box.
inline constexpr double kSemicolonDepth = 0.12;
inline constexpr double kTailSearch = 0.3;

/// A gap in the ink at least this share of the line's height wide parts an icon from the text beside it,
/// as a blank does. The network reads such a gap as a blank at some sizes only; the characters of a clock
/// stand closer, and a sign stands at most about a quarter of the height from its digit.
inline constexpr double kIconGap = 0.3;

/// Where a column of a line's box holds ink: its highest and lowest ink rows in the picture, both -1 when it
/// holds none. The lowest may lie below the box, where a tail (a semicolon's) reaches out of it.
struct ColumnInk {
    int top = -1;
    int bottom = -1;
};

/// The ink of a line's box and of the rows below it down to kTailSearch heights: one byte a pixel, 1 for
/// ink, row by row. Columns are the box's (0 at its left edge), rows the picture's.
struct InkMask {
    int width = 0;
    int top = 0;        ///< the picture row of the first row
    int boxBottom = 0;  ///< the first row below the line's box
    int height = 0;     ///< rows, down to the last that the tail search reaches
    std::vector<std::uint8_t> ink;

    /// Whether the pixel at column `x` of the box and row `y` of the picture is ink; false outside the mask.
    [[nodiscard]] bool at(int x, int y) const {
        return x >= 0 && x < width && y >= top && y < top + height &&
               ink[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] !=
                   0;
    }

    /// A mask of the box from row `top` to `boxBottom`, each column ink from its top row to its bottom row.
    static InkMask filling(const std::vector<ColumnInk>& columns, int top, int boxBottom);
};

/// The ink of `box` of `grey` and of the rows below it that kTailSearch reaches: the side of the grey
/// levels' Otsu split over the box that is not the background just outside it (the box is tight around the
/// line's ink, and block digits may cover more than half of it); where the box meets the picture's edges
/// on every side, the side that covers fewer of its pixels. No ink when the box has one grey.
[[nodiscard]] InkMask inkMaskOf(const GreyView& grey, const PixelBox& box);

/// The ink of each column of `mask`: its highest and lowest rows in the box, the lowest followed down below
/// the box while the ink there touches the ink above it (a tail), as far as the mask reaches.
[[nodiscard]] std::vector<ColumnInk> columnInkOf(const InkMask& mask);

/// A piece of ink: its box, in the box's columns and the picture's rows, and the centres of its ink in its
/// highest and lowest rows.
struct Piece {
    PixelBox box;
    double topCentre = 0;
    double bottomCentre = 0;
};

/// The ink of a line's box, found the first time a rule asks for it, as most lines need no rule that looks
/// at the ink.
class InkColumns {
public:
    /// The ink that `find` gives, called at most once.
    explicit InkColumns(std::function<InkMask()> find) : find_(std::move(find)) {}
    /// Columns known already, of a box reaching from row 0 down to below the lowest ink of any of them; each
    /// is ink from its top row to its bottom row.
    explicit InkColumns(std::vector<ColumnInk> columns);
    /// A mask known already.
    explicit InkColumns(InkMask mask);

    /// One a column of the box, left to right.
    const std::vector<ColumnInk>& columns() {
        found();
        return columns_;
    }
    /// The box's ink pixel by pixel, and the rows below it that the tail search reaches.
    const InkMask& mask() {
        found();
        return mask_;
    }
    /// The 8-connected pieces of the mask that reach into the box, by their first pixel row by row; gathered
    /// the first time a rule asks for them.
    const std::vector<Piece>& pieces();

private:
    void found() {
        if (find_) {
            mask_ = find_();
            columns_ = columnInkOf(mask_);
            find_ = nullptr;
        }
    }

    std::function<InkMask()> find_;
    InkMask mask_;
    std::vector<ColumnInk> columns_;
    std::optional<std::vector<Piece>> pieces_;
};

/// Where a line lies: its box in the picture, and where its ink lies in the network's input (which maps the
/// path's steps to the picture's columns).
struct LinePlace {
    PixelBox box;
    InkSpan ink;
};

/// A colon's dot, a full stop or a comma is a piece of ink at most this share of the line box's height high
/// and wide; a digit is taller.
inline constexpr double kMaxMarkShare = 0.5;

/// Marks each colon of `path` between digits whose ink reaches below the digits' baseline by more than
/// kSemicolonDepth of the text's height (from the box's top to the baseline), or whose lowest mark (see
/// kMaxMarkShare) ends in a tail (it reaches below the baseline, its lowest row's ink left of its highest
/// row's: a bitmap font's semicolon at 13 px has a tail of one pixel), as kSemicolonMark, unless its marks
/// are two pieces, the lower no taller than the upper: a semicolon's lower mark is a dot with a tail, and a
/// bitmap font may draw a colon's dots as small crosses that reach below the baseline. Each symbol's
/// columns reach halfway to its neighbours' steps; the baseline is the lowest ink of the digits on either
/// side.
void markTailedColons(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// Marks each comma of `path` after a digit whose mark has no tail as the full stop it is: its columns
/// hold one mark (see kMaxMarkShare), no taller than it is wide, whose lowest row's ink is centred under
/// its highest row's within half a pixel. A comma's tail runs down and to the left of its dot; a bitmap
/// font may draw a full stop as a small cross on the baseline, which the network takes for a comma.
void markTaillessCommas(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// Marks each full stop of `path` between digits as the comma it is where its columns hold one mark (see
/// kMaxMarkShare) that ends in a tail, as markTailedColons tells one. A comma drawn small, as a fraction's
/// often is, or in a bitmap font is a dot with a tail of a pixel or two, which the network takes for a stop;
/// a stop's dot sits on the baseline, as round as the digits' bottoms.
void markTailedStops(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// A glyph after a clock's text whose ink is lower than this share of the text's digits is no letter (a bar,
/// a dot): letters reach at least the x-height, about half the digits' height or more in every font.
inline constexpr double kLetterHeight = 0.5;
/// Ink whose top and bottom rows lie within this share of the digits' height of theirs stands as they do.
inline constexpr double kSameRows = 0.1;

/// A separator between two texts that each read the fields of a time (a digit, a colon and two digits),
/// whose ink in its top fifth of rows stands at least this share of its width right of its ink in its bottom
/// fifth, is a slash whatever rows it reaches: a slash in a monospaced font may reach no further below the
/// baseline than a digit's outline does. A 7, whose bar spans its top, and the other digits lean far less.
/// Beside a text that reads no time the network misread a character, and the line, read as no clock, is
/// better looked at again (see looks.h) than parted.
inline constexpr double kMinSeparatorLean = 0.4;
/// A lone glyph after a time, with a blank before it, is the slash of a second time that the picture's edge
/// left out ("3:41 /" of "3:41 / 4:56"), and stands apart from the time, when it leans as a slash does
/// (kMinSeparatorLean) and its ink spans at most this share of its width in each row: a stroke across it,
/// drawn in outline too. A letter that leans so ("P" in a slanted face, "12:34 PM") has a bar or bowl that
/// spans it. On the dev pictures 0.5 to 0.7 give the same responses; with no limit, "11:46 PM" reads 11:46.
inline constexpr double kMaxSlashRowShare = 0.6;

/// Marks as icons (kIconClass) the glyphs outside the alphabet that stand for one: a lone such glyph (the
/// nearest symbols other than blanks beside it are no such glyph) with text on one side only: before the
/// text unless its ink stands as the text's digits do (kSameRows), after it when its ink is lower than
/// kLetterHeight of the digits or it is a slash apart from a time (kMaxSlashRowShare). Between two texts,
/// with a blank on each side, such a glyph is a separator ("1:35 / 1:47", "1:23 | 4:56") unless its ink
/// stands as the digits before it do and it does not lean as a slash does (kMinSeparatorLean). In fonts and
/// icon sets that training never drew, an icon often reads as some other glyph; a word after a time
/// ("12:34 PM", "5:29a") reads as one or more such glyphs of a letter's height, and must keep the time from
/// reading as a clock. Whether the icon stands apart is left to the blanks and gaps beside it
/// (markGapsBesideIcons).
void markGlyphsStandingForIcons(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// A label before a time reads as at least this many glyphs outside the alphabet ("elapsed", "Length:"); a
/// single one may be a digit misread, and is left to markGlyphsStandingForIcons.
inline constexpr int kMinLabelGlyphs = 2;

/// Marks as icons, so that they part from the text after them, the words that stand before a line's text
/// with a blank between: from the path's start (icons and blanks aside) up to the blank before the first
/// character of the alphabet, when they hold only glyphs outside the alphabet, at least kMinLabelGlyphs of
/// them, and colons that end a word ("Length:"). A person reads a label and then the time beside it; a word
/// glued to the text ("#12:34", "x12:34") has no blank before the text and stays in it.
void markWordsBeforeText(std::vector<PathSymbol>& path);

/// The ends of a line that its picture's edge cuts: the line's ink reaches the picture's first or last column.
struct CutEnds {
    bool atStart = false;
    bool atEnd = false;

    bool operator==(const CutEnds&) const = default;
};

/// The ends of the line whose ink fills `box` that the edge of a picture `pictureWidth` wide cuts.
[[nodiscard]] CutEnds cutEndsOf(const PixelBox& box, int pictureWidth);

/// Marks as icons, so that they part from the text, the glyphs outside the alphabet at an end of the path
/// that the picture's edge cuts, up to the blank beside the line's text: the selection cut a word there ("ed
/// 09:58" of "elapsed 09:58", "56:47.16 m" of a column of commands), which a person does not read with the
/// time beside it. A word the edge leaves whole ("12:34 PM") stays in the text.
void markWordsCutByTheEdge(CutEnds cut, std::vector<PathSymbol>& path);

/// Puts a blank (a kSpaceClass symbol) between each icon and a character read right beside it where the
/// columns between their centres hold a run without ink of at least kIconGap of the box's height.
void markGapsBesideIcons(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// A piece of ink standing as the digits beside it do (top and bottom within kSameRows of their height) and
/// at most this share of their height wide is a bar, which a person reads as a 1 in a clock: block and
/// segment fonts draw it so (tty-clock), and the network, trained on 1s with a flag or of two segments,
/// may read it as a blank.
inline constexpr double kMaxBarWidth = 0.4;

/// A bar that the network passed over between two characters is read as a 1 only when it read each of them
/// at least this sure: a network unsure of the characters beside it may have misread them too (tty-clock's
/// "19:19" read "5:5" at 0.65 and 0.74), and a time made of them would be a guess twice over.
inline constexpr float kSureBesidePassedBar = 0.75F;

/// Reads as a 1 each bar (see kMaxBarWidth) that the network read as blanks between two characters of the
/// text (digits, colon, stop, comma), one of them a digit ("0 :43" for "01:43"): the columns from the centre
/// of one to the centre of the other hold one such piece of ink. In a line's smaller end (see SmallerEnd, a
/// fraction drawn smaller than the minutes and seconds), a bar stands as the smaller end's ink does, not as
/// the digits before it. In a line reading a colon, a bar that the network
/// passed over between two characters (digits, colon, stop, comma, or a sign before one) read side by side,
/// both at least kSureBesidePassedBar sure, reads as a 1 too ("0:6" for "01:16") when the widest gaps in the
/// ink on each side of it are at least half the widest between two of the line's characters read side by
/// side without such a bar: a 1 stands apart from its neighbours as characters do, while the sides of a 0
/// whose hairlines the ink split lost, or a segment digit's segments, stand closer. A bar before the first
/// digit, the one piece of ink standing as the digits do before that digit's centre, is read as a 1 in a
/// line that shows the network missing a bar ("9: 9" for "19:19"), and in a line reading a colon when the
/// widest gap in the ink from the bar's centre to the digit's is no wider than the widest between two
/// neighbouring characters of the text the digit starts ("3:35.7" for "13:35.7", a narrow 1 passed over);
/// a bar standing further off is no digit (the edge of a bar or field). Only when then every piece of the
/// line that stands as its digits do is read (a symbol's centre lies in its columns): a bar left unread
/// elsewhere would make a wrong time of what reads as none.
void markBarsReadAsBlanks(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// A 1 stands up to this many times as far from its neighbours as the widest gap between two characters
/// read side by side: in a proportional font its ink is narrower than its advance.
inline constexpr double kOneSpacing = 1.5;

/// Reads as a 1 each glyph outside the alphabet or icon, in a line reading a colon, beside a character of
/// the text (digit, colon, stop, comma), blanks aside, with nothing but such characters or the line's ends
/// beside it, whose columns (reaching halfway to its neighbours) hold one piece of ink wholly, a bar (see
/// kMaxBarWidth) standing as the digits do (in a line's smaller end, see SmallerEnd, as the smaller end's ink
/// does: a fraction drawn smaller than the minutes and seconds), no further from its neighbours' centres
/// than kOneSpacing times the widest gap between two characters read side by side: a person sees a 1 of the
/// text where a network trained on 1s with a flag reads some other glyph or an icon ("09:4\uFFFD" for
/// "09:41"); an icon or a letter is wider or of more pieces, and a word stands further off.
void markBarGlyphsAsOnes(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// A full stop is a dot at most this share of the digits' height high and wide; a segment digit's
/// segments and a digit's strokes are longer.
inline constexpr double kMaxStopShare = 0.25;

/// Reads a full stop between two digits after the colon of a line, read side by side and each at least
/// kSureBesidePassedBar sure, where the columns between their centres hold wholly one mark (see
/// kMaxMarkShare), a dot (kMaxStopShare, at most twice as high as wide) whose bottom lies on the digits'
/// baseline (within kSameRows of their height), when the line reads no full stop or comma: the network
/// passed over the stop of "17:39.54" (read "17:3954"), which a person sees at a glance.
void markPassedOverStops(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// Takes away the blanks that the network read between a sign at the start of the path (icons aside) and
/// the digit after it, when the widest gap in the ink between them is no wider than the widest between two
/// characters of the text that the digit starts: a sign drawn in a font of wide spacing belongs to its
/// number ("\u2212 15:55" for "\u221215:55"), while a dash standing further off than the text's own
/// characters do is a bullet or a word of its own.
void joinSignsToTheirDigits(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// A sign at least this share of the width of its text's digits (1s aside) is as long as a digit. A
/// proportional font draws the hyphen-minus shorter, about half a digit to three quarters; many monospaced
/// fonts draw it as long as a digit, as every font draws the minus sign and the en dash.
inline constexpr double kLongSignShare = 0.8;

/// A text is monospaced where the centres of the digits on either side of its colon stand at least this
/// many times as far apart as those of the two digits after it: a monospaced font gives the colon a digit's
/// width (two pitches), a proportional one about half of it (1.3 to 1.8 pitches as the glyphs fall on
/// pixels).
inline constexpr double kMonospacedColonPitches = 1.9;

/// Reads a minus sign or an en dash before a monospaced text (kMonospacedColonPitches) that holds a clock
/// time's fields as the hyphen-minus when it is as long as a digit (kLongSignShare). There its shape cannot
/// tell the three signs apart: fonts that draw the hyphen-minus so long draw it as others draw their minus
/// sign, and the hyphen-minus is what terminals and most applications draw. The sign's ink is the widest
/// dash (wider than high, no higher than kMaxMarkShare of the digits) whose middle lies in its columns; the
/// digits measured are those of the minutes and seconds.
void readLongSignsOfMonospacedTextAsHyphens(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// How much wider than the widest gap between two characters read without a blank a blank's gap may be, in
/// ink heights, for joinWidelySpacedCharacters to take it away: letter-spaced glyphs stand apart by their
/// spacing and by their shapes (a 7's bar reaches out further than a 4's stem), a word space by a third of
/// the height or more besides.
inline constexpr double kSpacingSlack = 0.1;

/// Takes away the blanks that the network read between the characters (digits, colon, full stop, comma) of
/// a text holding one colon, when each such blank's columns (from one character's centre to the other's)
/// hold one run without ink, no wider than the widest between two characters of the text read without a
/// blank, give or take kSpacingSlack: a font drawn with wide letter spacing stands its digits as far apart
/// as a blank ("5 5:0 1" for "55:01"), while a word space stands further off than the text's own characters
/// do, and a blank over a second run holds ink that was left unread. The text runs between glyphs outside
/// the alphabet and icons.
void joinWidelySpacedCharacters(const LinePlace& place, InkColumns& ink, std::vector<PathSymbol>& path);

/// Reads each letter O (plain or fullwidth) among the one to three characters before a colon that has two
/// digits after it, those characters all digits or such letters, as the zero it is: a clock shows digits,
/// and a font that draws its zero round draws it as its O ("O0:45" for "00:45"), which the network cannot
/// tell apart.
void readLettersOInClockLeadsAsZeros(std::vector<PathSymbol>& path);

/// Whether ink before the first symbol of a path, or after its last, went unread (see kMaxUnreadInk).
struct UnreadInk {
    bool atStart = false;
    bool atEnd = false;
};

/// The ink of `ink` that `path` leaves unread; none when the path is empty.
[[nodiscard]] UnreadInk unreadInk(const std::vector<PathSymbol>& path, const InkSpan& ink);

/// The horizontal margins of a line's input, in ink heights.
struct Margins {
    double left = kHorizontalMargin;
    double right = kHorizontalMargin;
};

/// The margins to read a line with again, kWideMargin at each end where ink went unread, when the path
/// reads a colon (only such a line can be a clock time once its ends are read); nullopt when the line need
/// not be read again. The second reading stands only when it leaves no ink unread.
[[nodiscard]] std::optional<Margins> marginsToReadAgain(const std::vector<PathSymbol>& path, UnreadInk unread);

/// Adds an unknown glyph (kOtherGlyphClass, probability 1) at each end of `path` where ink went unread, over
/// the step where `ink` begins or ends.
void markUnreadEnds(UnreadInk unread, const InkSpan& ink, std::vector<PathSymbol>& path);

/// The path parted into items at the icons that stand apart: with a blank, an icon or the line's end on
/// each side. An item holds no blanks at its ends and no item is empty; its confidence is the product of
/// its symbols' probabilities. An icon kept in an item reads as U+FFFD, like any glyph outside the
/// alphabet, and kSemicolonMark as ";".
[[nodiscard]] LineReading itemsOf(const std::vector<PathSymbol>& path);

}  // namespace trr::clock_text
