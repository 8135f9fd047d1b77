#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "clock_text/grey_image.h"

namespace trr::clock_text {

/// How the picture's grey, its slowly varying background taken away, is split into ink and background.
enum class InkSplit {
    /// In two classes (Otsu's method): the ink is the class that holds less of the picture's border.
    TwoClasses,
    /// In three: grain or noise in the background spreads its grey to both sides of the background's, and in two
    /// classes the split can fall inside the grain. The ink is the outer class furthest from the background.
    ThreeClasses,
};

/// A text line that findTextLinesWithMarks found.
struct TextLine {
    PixelBox box;  ///< tight around its ink
    /// Whether it may hold a colon: it shows a colon-like mark (two small pieces of ink, or two marks
    /// fainter than ink between its pieces, one above the other), or it is about as short as a clock time
    /// and a word, holds a piece wider than a glyph and shows no lowercase letters (a colon glued to a digit
    /// shows no mark). Every clock time has a colon, so a line without it holds none and need not be read.
    bool holdsColonMark = false;
};

/// The boxes of the text lines in `grey`, tight around their ink, in reading order: rows from top to
/// bottom, and within a row from left to right. Items of one row that stand further apart than about the
/// line height (a clock and a distant label or icon, two clocks) are lines of their own; characters and words
/// at ordinary spacing stay one line, and so do the upper and lower halves of large segment digits. Text may be darker
/// or lighter than its background. A picture without contrast gives no line, and neither does a lone glyph or icon
/// narrower than it is high, which cannot hold a clock time. Solid shapes whose ink is far thicker than the strokes of
/// the text (a patch of a photo, a filled play mark) are not text and are in no line, and neither are the specks of
/// grain or noise: a line that is mostly pieces far smaller than its tallest is none, and so are pieces chained from
/// row to row far higher than the tallest of them, which take no text beside them along.
std::vector<PixelBox> findTextLines(const GreyView& grey, InkSplit inkSplit = InkSplit::TwoClasses);

class LinePicture;

/// The text lines of findTextLines, in its order, each with whether it holds a colon-like mark. When
/// `splitsAgree` is given, it is set to whether the other ink split finds the same lines: both take the same
/// levels of the flattened picture for ink and for faint marks (a checkerboard or bars of two greys), or both
/// find too little contrast. Blocks of the picture whose ink and background change from pixel to pixel far more
/// often than text does (noise, dithering) are taken for background; when `speckled` is given, it is set to
/// whether nearly all of the picture is such.
std::vector<TextLine> findTextLinesWithMarks(const LinePicture& picture, InkSplit inkSplit = InkSplit::TwoClasses,
                                             bool* splitsAgree = nullptr, bool* speckled = nullptr);

/// findTextLinesWithMarks of LinePicture(`grey`).
std::vector<TextLine> findTextLinesWithMarks(const GreyView& grey, InkSplit inkSplit = InkSplit::TwoClasses,
                                             bool* splitsAgree = nullptr, bool* speckled = nullptr);

/// A picture made ready for findTextLinesWithMarks once for all the looks at it: its slowly varying background
/// taken away and its grey split into ink both ways (see InkSplit). It keeps a copy of what it needs, not `grey`.
class LinePicture {
public:
    explicit LinePicture(const GreyView& grey);
    LinePicture(const LinePicture&) = delete;
    LinePicture& operator=(const LinePicture&) = delete;
    LinePicture(LinePicture&&) noexcept;
    LinePicture& operator=(LinePicture&&) noexcept;
    ~LinePicture();

private:
    friend std::vector<TextLine> findTextLinesWithMarks(const LinePicture& picture, InkSplit inkSplit,
                                                        bool* splitsAgree, bool* speckled);
    struct Prepared;
    std::unique_ptr<Prepared> prepared_;
};

/// `grey` with each pixel the median of the 3x3 pixels around it, the picture's edge repeated outwards. It
/// takes away specks and lines a pixel thin (grain, the outlines of unlit segments) and keeps edges.
GreyImage medianOf3x3(const GreyView& grey);

}  // namespace trr::clock_text
