#pragma once

// A line read by a network: its input prepared (line_input), its scores read as text (ctc_decoding), read
// again when the network left ink unread at a colon's line's ends, and the rules after the network applied
// (line_rules).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "clock_text/grey_image.h"
#include "clock_text/line_input.h"
#include "clock_text/line_rules.h"
#include "clock_text/network.h"

namespace trr::clock_text {

/// A line of a picture as the readers of a panel read it, one after another: what each of them works out
/// alike from the picture and the box (its smaller end, the network's input with given margins, the ink
/// that the rules look at) is worked out once, when the first needs it. The picture must outlive it.
class LineToRead {
public:
    LineToRead(const GreyView& grey, const PixelBox& box);
    LineToRead(const LineToRead&) = delete;  // what it worked out points into itself
    LineToRead& operator=(const LineToRead&) = delete;

    /// The picture, and the line's box in it.
    [[nodiscard]] const GreyView& grey() const { return grey_; }
    [[nodiscard]] const PixelBox& box() const { return box_; }

    /// The network's input for the line with `margins` (see lineInput).
    const LineInput& input(Margins margins);

    /// Whether the line's inputs with margins `a` and `b` are the same (where the picture's edges cut both
    /// to the same crops).
    [[nodiscard]] bool sameInput(Margins a, Margins b) { return &input(a) == &input(b); }

    /// The ink of the line's box (see inkMaskOf).
    InkColumns& ink() { return ink_; }

private:
    GreyView grey_;
    PixelBox box_;
    std::optional<SmallerEnd> smallerEnd_;
    std::deque<LineInput> inputs_;  // each different; a deque keeps the references given out
    std::vector<std::pair<Margins, const LineInput*>> inputsByMargins_;
    InkColumns ink_;
};

/// The line reader for clock text: a convolutional network read with CTC.
/// It reads digits, the colon, full stop, comma, hyphen-minus, U+2212, U+2013, the letter O (plain and
/// fullwidth) and space; every other glyph reads as U+FFFD, so that other text never has the form of a time,
/// and an icon beside the text (a play sign, a clock face) parts the line into the items on either side.
class LineReader {
public:
    /// Reads lines with `network`, which must not be null.
    explicit LineReader(std::unique_ptr<LineNetwork> network);

    /// The reader over our own inference of the weights file in `weights`, which is copied. Null when the
    /// bytes are no such file. Writes nothing to standard output or standard error.
    static std::unique_ptr<LineReader> fromWeights(std::span<const std::uint8_t> weights);

    /// The reader over the weights file at `path`. Null when the file cannot be read or holds no network.
    static std::unique_ptr<LineReader> load(const std::string& path);

    /// The best reading of the text line whose ink lies in `box` of `grey`, as the items that icons part it
    /// into, left to right: each the text between two icons, without the blanks beside an icon, with the
    /// network's confidence in it (the product of the probabilities of its characters, 0 to 1). Only an icon
    /// with a blank on each side that has text parts the line; one read right against a character stays in
    /// the text as U+FFFD. A colon between digits whose ink reaches below theirs is the semicolon it is, and
    /// reads as ";". A line without such icons is one item; a line of which the network reads nothing,
    /// or only icons, has none. Throws when the network fails to run.
    [[nodiscard]] LineReading readLine(const GreyView& grey, const PixelBox& box);
    /// readLine of `line`, with what the readers before worked out of it.
    [[nodiscard]] LineReading readLine(LineToRead& line);

    /// The network's scores of `input`, as classes x steps, valid until the next call; sets `steps`. A network
    /// that scores the same input alike (LineNetwork::scoresTheSameInputAlike) is not run again on an input it
    /// scored since forgetScores: a picture's lines often repeat the same pixels (the glyphs of a banner, a
    /// column of alike rows). Throws when the network fails to run or gives scores of another shape.
    const std::vector<float>& scoresOf(const LineInput& input, int& steps);

    /// Forgets the scores kept of the inputs read before (see scoresOf).
    void forgetScores();

private:
    /// An input the network scored, and its scores.
    struct ScoredInput {
        std::vector<float> input;
        int width = 0;
        std::vector<float> scores;
        int steps = 0;
    };
    /// When the kept inputs would hold more values than this, those kept are forgotten: a page of text keeps a
    /// few megabytes at most.
    static constexpr std::size_t kMaxKeptInputValues = std::size_t{1} << 20;

    std::unique_ptr<LineNetwork> network_;
    std::vector<ScoredInput> scored_;
    std::size_t keptInputValues_ = 0;
};

}  // namespace trr::clock_text
