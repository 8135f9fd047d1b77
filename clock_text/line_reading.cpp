#include "clock_text/line_reading.h"

#include <algorithm>
#include <cmath>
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

LinePath readPath(LineNetwork& network, const GreyView& grey, const PixelBox& box, Margins margins) {
    int width = 0;
    InkSpan ink;
    std::vector<float> input = lineInput(grey, box, margins.left, margins.right, width, ink);
    int steps = 0;
    const std::vector<float> scores = network.score(input, kLineHeight, width, steps);
    if (steps < 1 || scores.size() != static_cast<std::size_t>(kClassCount) * steps) {
        throw std::runtime_error("unexpected output shape");
    }
    LinePath path{decodedPath(scores.data(), kClassCount, steps, kSpaceClass), ink, {}};
    path.unread = unreadInk(path.symbols, ink);
    return path;
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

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

LineReading LineReader::readLine(const GreyView& grey, const PixelBox& box) {
    LinePath path = readPath(*network_, grey, box, Margins{});
    if (const std::optional<Margins> margins = marginsToReadAgain(path.symbols, path.unread)) {
        LinePath wider = readPath(*network_, grey, box, *margins);
        if (!wider.unread.atStart && !wider.unread.atEnd) {
            path = std::move(wider);
        }
    }
    const LinePlace place{box, path.ink};
    InkColumns ink([&] { return inkMaskOf(grey, box); });
    markTailedColons(place, ink, path.symbols);
    markTaillessCommas(place, ink, path.symbols);
    // What was left unread is some glyph we cannot name.
    markUnreadEnds(path.unread, path.ink, path.symbols);
    markBarGlyphsAsOnes(place, ink, path.symbols);
    joinSignsToTheirDigits(place, ink, path.symbols);
    markWordsBeforeText(path.symbols);
    markWordsCutByTheEdge(cutEndsOf(box, grey.width), path.symbols);
    markGlyphsStandingForIcons(place, ink, path.symbols);
    markGapsBesideIcons(place, ink, path.symbols);
    markBarsReadAsBlanks(place, ink, path.symbols);
    markPassedOverStops(place, ink, path.symbols);
    joinWidelySpacedCharacters(place, ink, path.symbols);
    return itemsOf(path.symbols);
}

}  // namespace trr::clock_text
