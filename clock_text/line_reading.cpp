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
#include "imaging/otsu_split.h"

namespace trr::clock_text {
namespace {

using imaging::GreyHistogram;
using imaging::OtsuSplit;
using imaging::otsuSplitOfHistogram;

/// The ink of `box` and of the rows below it that kTailSearch reaches: the side of the grey levels' Otsu
/// split over the box that covers fewer of its pixels.
InkMask inkMaskOf(const GreyView& grey, const PixelBox& box) {
    GreyHistogram histogram{};
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            histogram[grey.at(x, y)] += 1;
        }
    }
    const int searchBottom =
        std::min(grey.height, box.bottom + static_cast<int>(std::ceil(kTailSearch * box.height())));
    InkMask mask{box.width(), box.top, box.bottom, searchBottom - box.top, {}};
    mask.ink.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);
    const std::optional<OtsuSplit> split = otsuSplitOfHistogram(histogram);
    if (!split) {
        return mask;
    }
    double darkCount = 0;
    for (int level = 0; level <= split->lastDarkLevel; ++level) {
        darkCount += histogram[level];
    }
    const bool darkInk = 2 * darkCount < static_cast<double>(box.width()) * box.height();
    std::size_t at = 0;
    for (int y = box.top; y < searchBottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            mask.ink[at++] = (grey.at(x, y) <= split->lastDarkLevel) == darkInk ? 1 : 0;
        }
    }
    return mask;
}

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
    markWordsBeforeText(path.symbols);
    markGlyphsStandingForIcons(place, ink, path.symbols);
    markGapsBesideIcons(place, ink, path.symbols);
    return itemsOf(path.symbols);
}

}  // namespace trr::clock_text
