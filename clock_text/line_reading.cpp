/*
 * Turns the line in a box of a grey picture into text items: its pixels become a network input,
 * the network's scores become a path of symbols, and a chain of rules then reworks that path. What
 * is derived from the picture is held per line in LineToRead, so several readers can share it,
 * while scores are held per reader in LineReader and looked up by the input's content. References
 * to inputs last as long as the line; one to scores ends at the next scoresOf or forgetScores.
 */
#include "clock_text/line_reading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "clock_text/ctc_decoding.h"
#include "clock_text/line_input.h"
#include "clock_text/line_rules.h"
#include "clock_text/own_inference.h"

namespace trr::clock_text {
namespace {

/// The best path through the line in `box`, read with the given margins, where its ink lies in the input,
/// and what ink it left unread.
struct LinePath {
    std::vector<PathSymbol> symbols;
    InkSpan ink;
    UnreadInk unread;
};

// The scores are decoded at once, before another scoresOf call can invalidate them.
LinePath readPath(LineReader& reader, LineToRead& line, Margins margins) {
    const LineInput& prepared = line.input(margins);
    int steps = 0;
    const std::vector<float>& scores = reader.scoresOf(prepared, steps);
    LinePath path{decodedPath(scores.data(), kClassCount, steps, kSpaceClass), prepared.ink, {}};
    path.unread = unreadInk(path.symbols, prepared.ink);
    return path;
}

// A file that cannot be opened and one without bytes both give an empty result, which load turns
// into null.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

// The smaller end is found here, once, because it does not depend on the margins. The ink function
// captures its own copies of the view and the box, but the view still points at the picture's
// pixels.
LineToRead::LineToRead(const GreyView& grey, const PixelBox& box)
    : grey_(grey),
      box_(box),
      smallerEnd_(smallerEndOf(grey, box)),
      ink_([grey, box] { return inkMaskOf(grey, box); }) {}

const LineInput& LineToRead::input(Margins margins) {
    const auto made = std::find_if(inputsByMargins_.begin(), inputsByMargins_.end(), [&](const auto& byMargins) {
        return byMargins.first.left == margins.left && byMargins.first.right == margins.right;
    });
    if (made != inputsByMargins_.end()) {
        return *made->second;
    }
    // New margins may still give an input made before: for a box that spans the picture's full
    // width, the crop is clipped to 0 and grey.width whatever the margins. Equal inputs share one
    // entry, which lets sameInput compare addresses.
    LineInput input = lineInputWith(grey_, box_, smallerEnd_, margins.left, margins.right);
    auto same = std::find(inputs_.begin(), inputs_.end(), input);
    if (same == inputs_.end()) {
        same = inputs_.insert(inputs_.end(), std::move(input));
    }
    inputsByMargins_.emplace_back(margins, &*same);
    return *same;
}

LineReader::LineReader(std::unique_ptr<LineNetwork> network) : network_(std::move(network)) {}

std::unique_ptr<LineReader> LineReader::fromWeights(std::span<const std::uint8_t> weights) {
    std::unique_ptr<LineNetwork> network = loadOwnInference(weights);
    if (!network) {
        return nullptr;
    }
    return std::make_unique<LineReader>(std::move(network));
}

std::unique_ptr<LineReader> LineReader::load(const std::string& path) {
    const std::vector<std::uint8_t> weights = fileBytes(path);
    if (weights.empty()) {
        return nullptr;
    }
    return fromWeights(weights);
}

// The line is made afresh here, so its inputs are not shared with other readers; scores kept by
// this reader still are.
LineReading LineReader::readLine(const GreyView& grey, const PixelBox& box) {
    LineToRead line(grey, box);
    return readLine(line);
}

const std::vector<float>& LineReader::scoresOf(const LineInput& input, int& steps) {
    const bool keeps = network_->scoresTheSameInputAlike();
    if (keeps) {
        // The same values bit for bit: the network may tell -0 from 0.
        const auto kept = std::find_if(scored_.begin(), scored_.end(), [&](const ScoredInput& scored) {
            return scored.width == input.width && scored.input.size() == input.values.size() &&
                   std::memcmp(scored.input.data(), input.values.data(), input.values.size() * sizeof(float)) == 0;
        });
        if (kept != scored_.end()) {
            steps = kept->steps;
            return kept->scores;
        }
    }
    std::vector<float> values = input.values;  // the network takes it
    std::vector<float> scores = network_->score(values, kLineHeight, input.width, steps);
    // Checked before anything is kept, so a result of the wrong shape never enters the kept
    // scores.
    if (steps < 1 || scores.size() != static_cast<std::size_t>(kClassCount) * steps) {
        throw std::runtime_error("unexpected output shape");
    }
    // Another network's scores are kept only until the next call, as the caller reads them.
    if (!keeps || keptInputValues_ + input.values.size() > kMaxKeptInputValues) {
        // Clearing comes before the new entry is added, so an input above the limit by itself is
        // still kept, alone. With 32 rows of 320 columns an input holds 10240 values: 102 of them
        // fit, and the 103rd clears the rest.
        forgetScores();
    }
    keptInputValues_ += input.values.size();
    return scored_.emplace_back(ScoredInput{input.values, input.width, std::move(scores), steps}).scores;
}

void LineReader::forgetScores() {
    scored_.clear();
    keptInputValues_ = 0;
}

LineReading LineReader::readLine(LineToRead& line) {
    LinePath path = readPath(*this, line, Margins{});
    // Margins that the picture's edges cut back to the first ones give the same input, and the same path.
    if (const std::optional<Margins> margins = marginsToReadAgain(path.symbols, path.unread);
        margins && !line.sameInput(*margins, Margins{})) {
        LinePath wider = readPath(*this, line, *margins);
        // A second reading that still leaves ink unread at either end is dropped, and the first
        // one stands.
        if (!wider.unread.atStart && !wider.unread.atEnd) {
            path = std::move(wider);
        }
    }
    const PixelBox& box = line.box();
    // Built after the choice between the two readings, since the ink span must belong to the input
    // whose symbols are kept.
    const LinePlace place{box, path.ink};
    InkColumns& ink = line.ink();
    // Each rule works on the symbols as the rules before it left them, so changing the order can
    // change the reading.
    markTailedColons(place, ink, path.symbols);
    markTaillessCommas(place, ink, path.symbols);
    markTailedStops(place, ink, path.symbols);
    // What was left unread is some glyph we cannot name.
    markUnreadEnds(path.unread, path.ink, path.symbols);
    markBarGlyphsAsOnes(place, ink, path.symbols);
    joinSignsToTheirDigits(place, ink, path.symbols);
    readLongSignsOfMonospacedTextAsHyphens(place, ink, path.symbols);
    readLettersOInClockLeadsAsZeros(path.symbols);
    markWordsBeforeText(path.symbols);
    markWordsCutByTheEdge(cutEndsOf(box, line.grey().width), path.symbols);
    markGlyphsStandingForIcons(place, ink, path.symbols);
    markGapsBesideIcons(place, ink, path.symbols);
    markBarsReadAsBlanks(place, ink, path.symbols);
    markPassedOverStops(place, ink, path.symbols);
    joinWidelySpacedCharacters(place, ink, path.symbols);
    return itemsOf(path.symbols);
}

}  // namespace trr::clock_text
