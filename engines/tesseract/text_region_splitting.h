#pragma once

// Text regions as a person sees them. An engine joins everything on one baseline into a text line; a
// clock with a label far to its left, an icon beside it, or a video player's position and duration at both
// ends of its seek bar then read as one line that is no clock time. Splitting a line where the gap between
// two words is far wider than a word space gives each item its own region; "12:34 PM" keeps its normal word
// space and stays one.

#include <string>
#include <vector>

namespace trr::engines::tesseract {

/// One recognized word of a text line, in reading order, with its horizontal extent in pixels.
struct LineWord {
    std::string text;      ///< UTF-8
    float confidence = 0;  ///< 0 to 1
    int left = 0;
    int right = 0;  ///< one past the last column
};

/// One text region: consecutive words of a line.
struct TextRegion {
    std::string text;
    float confidence = 0;  ///< the mean of its words' confidences
};

/// Where a line is cut into regions and where its words are joined without a space, each gap measured
/// in line heights. A factor of 0 or less switches its rule off.
struct RegionRules {
    float splitGap = 0;  ///< a gap wider than this ends a region
    /// A gap wider than this ends a region when the word on either side looks like no text: it has neither
    /// a letter nor a digit, or the engine is less sure of it than `symbolConfidence`. That is how an icon
    /// or a bar beside the text reads ("@", "HW", "—_—").
    float symbolSplitGap = 0;
    float symbolConfidence = 0;
    /// A word of one character that is no digit also looks like no text to that rule.
    bool loneLetterIsSymbol = false;
    /// Words this close are one word to a reader; the engine's space between them is dropped ("12: 34").
    float joinGap = 0;
    /// Digit groups on either side of a colon ("80:" and "36", "576" and ":06") this close are one word, as
    /// wide as a monospace font or a tabular layout spaces them; this rule goes before the cutting rules.
    float colonJoinGap = 0;
};

/// One character of a recognized word, with its horizontal extent in pixels.
struct WordGlyph {
    std::string text;  ///< UTF-8
    int left = 0;
    int right = 0;   ///< one past the last column
    int top = 0;     ///< rows, as far as the engine gives them
    int bottom = 0;  ///< one past the last row
};

/// The engine reads a semicolon between digits ("12;34") as a colon. A colon whose extent reaches below the
/// bottom of a digit beside it by more than `depthFactor` of that digit's height has a tail, which a colon's
/// dot has not: its text becomes ";". Other glyphs, and colons without a digit beside them, stay; a factor of
/// 0 or less changes nothing.
void readTailedColonsAsSemicolons(std::vector<WordGlyph>& glyphs, float depthFactor);

/// The word made of `glyphs` (in reading order, with the word's `confidence`), with a symbol at either end
/// that stands apart from the rest by more than `gapFactor` line heights made a word of its own: an icon
/// the engine took into the word ("95:03»"). Letters, digits and the clock's own punctuation (colon, full
/// stop, comma, signs) are never split off. Returns the word alone when nothing stands apart, or none for
/// no glyphs.
std::vector<LineWord> splitOffDetachedSymbols(const std::vector<WordGlyph>& glyphs, float confidence, int lineHeight,
                                              float gapFactor);

/// Splits the words of a text line of height `lineHeight` into regions by `rules`, joining the words of a
/// region with single spaces (or none, see RegionRules::joinGap). Words without text are left out. Returns
/// the regions from left to right; none when no word has text.
std::vector<TextRegion> splitLineIntoRegions(const std::vector<LineWord>& words, int lineHeight,
                                             const RegionRules& rules);

}  // namespace trr::engines::tesseract
