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

LinePath readPath(LineNetwork& network, LineToRead& line, Margins margins) {
    const LineToRead::Input& lineInput = line.input(margins);
    std::vector<float> input = lineInput.values;  // the network takes it
    int steps = 0;
    const std::vector<float> scores = network.score(input, kLineHeight, lineInput.width, steps);
    if (steps < 1 || scores.size() != static_cast<std::size_t>(kClassCount) * steps) {
        throw std::runtime_error("unexpected output shape");
    }
    LinePath path{decodedPath(scores.data(), kClassCount, steps, kSpaceClass), lineInput.ink, {}};
    path.unread = unreadInk(path.symbols, lineInput.ink);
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

LineToRead::LineToRead(const GreyView& grey, const PixelBox& box)
    : grey_(grey),
      box_(box),
      smallerEnd_(smallerEndOf(grey, box)),
      ink_([grey, box] { return inkMaskOf(grey, box); }) {}

const LineToRead::Input& LineToRead::input(Margins margins) {
    const auto made = std::find_if(inputs_.begin(), inputs_.end(), [&](const auto& input) {
        return input.first.left == margins.left && input.first.right == margins.right;
    });
    if (made != inputs_.end()) {
        return made->second;
    }
    Input& input = inputs_.emplace_back(margins, Input{}).second;
    input.values = lineInput(grey_, box_, smallerEnd_, margins.left, margins.right, input.width, input.ink);
    return input;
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

LineReading LineReader::readLine(const GreyView& grey, const PixelBox& box) {
    LineToRead line(grey, box);
    return readLine(line);
}

LineReading LineReader::readLine(LineToRead& line) {
    LinePath path = readPath(*network_, line, Margins{});
    if (const std::optional<Margins> margins = marginsToReadAgain(path.symbols, path.unread)) {
        LinePath wider = readPath(*network_, line, *margins);
        if (!wider.unread.atStart && !wider.unread.atEnd) {
            path = std::move(wider);
        }
    }
    const PixelBox& box = line.box();
    const LinePlace place{box, path.ink};
    InkColumns& ink = line.ink();
    markTailedColons(place, ink, path.symbols);
    markTaillessCommas(place, ink, path.symbols);
    // What was left unread is some glyph we cannot name.
    markUnreadEnds(path.unread, path.ink, path.symbols);
    markBarGlyphsAsOnes(place, ink, path.symbols);
    joinSignsToTheirDigits(place, ink, path.symbols);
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
