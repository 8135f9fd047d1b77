#include "platform/clocknet_network.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/clocknet_decoding.h"
#include "platform/clocknet_scorer.h"
#include "platform/otsu_split.h"

namespace trr::platform {
namespace {

/// The height of the lines the network was trained on; lines are scaled to it, keeping their aspect.
constexpr int kLineHeight = 32;
/// Input columns per output step; the input width is padded to a multiple of it.
constexpr int kWidthStep = 4;
/// Margins added around the ink box before scaling, in ink heights, as in training.
constexpr double kVerticalMargin = 0.15;
constexpr double kHorizontalMargin = 0.25;
/// Ink reaching further than this, in ink heights, before the first or after the last symbol read is ink
/// the network read nothing from. A clock's first and last characters are read within about half a height
/// of the ink's ends; the network may pass over a sign at the very edge of its input (read again with
/// kWideMargin there, it is read) or a glyph glued to a clock ("#12:34"), which must not leave a clock.
/// A glued glyph leaves 0.9 heights or more unread; 0.6 to 0.8 measure alike (0.8 two pictures better).
constexpr double kMaxUnreadInk = 0.8;
constexpr double kWideMargin = 0.5;
/// The smallest grey range that is stretched to the full input range; flatter crops stay flat.
constexpr float kMinStretchRange = 16;

/// What each output class reads as. Class 0 is the CTC blank; then the alphabet; then one class for every
/// other glyph, and last one for an icon, which reads as nothing but parts the line.
constexpr std::array<std::string_view, 21> kClassTexts{"",  "0",      "1",      "2", "3",      "4", "5",
                                                       "6", "7",      "8",      "9", ":",      ".", ",",
                                                       "-", "\u2212", "\u2013", "O", "\uff2f", " ", "\ufffd"};
constexpr int kIconClass = static_cast<int>(kClassTexts.size());
constexpr int kClassCount = kIconClass + 1;

/// The taps of one output sample of a triangle-filter resampling (the training pictures are scaled the same
/// way): the first input index and the weights from there on.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Taps> resamplingTaps(int inputSize, int outputSize) {
    const double scale = static_cast<double>(outputSize) / inputSize;
    const double filterScale = std::max(1.0, 1.0 / scale);
    const double support = filterScale;
    std::vector<Taps> taps(static_cast<std::size_t>(outputSize));
    for (int i = 0; i < outputSize; ++i) {
        const double centre = (i + 0.5) / scale;
        // Pillow's own rounding, which the training pictures went through.
        const int first =
            std::max(0, static_cast<int>(centre - support + 0.5));  // NOLINT(bugprone-incorrect-roundings)
        const int last =
            std::min(inputSize, static_cast<int>(centre + support + 0.5));  // NOLINT(bugprone-incorrect-roundings)
        Taps& tap = taps[static_cast<std::size_t>(i)];
        tap.first = first;
        double sum = 0;
        for (int x = first; x < last; ++x) {
            const double weight = std::max(0.0, 1.0 - std::abs((x - centre + 0.5) / filterScale));
            tap.weights.push_back(static_cast<float>(weight));
            sum += weight;
        }
        if (sum > 0) {
            for (float& weight : tap.weights) {
                weight = static_cast<float>(weight / sum);
            }
        }
    }
    return taps;
}

/// Where the ink box lies in the network's input, in input columns, and how input columns map back to the
/// picture's.
struct InkSpan {
    double left = 0;
    double right = 0;
    double height = 0;
    int cropLeft = 0;
    double scale = 1;

    [[nodiscard]] double pictureColumn(double inputColumn) const { return cropLeft + inputColumn / scale; }
};

/// The network's input for the line in `box`: the box with its margins (`leftMargin` and `rightMargin` in
/// ink heights), scaled to kLineHeight rows, its grey levels stretched to -0.5..0.5, and padded on the right
/// with its last column to a multiple of kWidthStep. Sets where the ink lies in it.
std::vector<float> lineInput(const GreyView& grey, const PixelBox& box, double leftMargin, double rightMargin,
                             int& inputWidth, InkSpan& ink) {
    const int inkHeight = box.height();
    const int marginY = static_cast<int>(std::lround(kVerticalMargin * inkHeight));
    const PixelBox crop{std::max(0, box.left - static_cast<int>(std::lround(leftMargin * inkHeight))),
                        std::max(0, box.top - marginY),
                        std::min(grey.width, box.right + static_cast<int>(std::lround(rightMargin * inkHeight))),
                        std::min(grey.height, box.bottom + marginY)};
    const double scale = static_cast<double>(kLineHeight) / crop.height();
    ink = {(box.left - crop.left) * scale, (box.right - crop.left) * scale, inkHeight * scale, crop.left, scale};
    const int scaledWidth = std::max(
        kWidthStep, static_cast<int>(std::lround(static_cast<double>(crop.width()) * kLineHeight / crop.height())));
    const std::vector<Taps> columns = resamplingTaps(crop.width(), scaledWidth);
    const std::vector<Taps> rows = resamplingTaps(crop.height(), kLineHeight);

    std::vector<float> wide(static_cast<std::size_t>(crop.height()) * scaledWidth);
    for (int y = 0; y < crop.height(); ++y) {
        for (int x = 0; x < scaledWidth; ++x) {
            const Taps& tap = columns[static_cast<std::size_t>(x)];
            float value = 0;
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                value += tap.weights[k] *
                         static_cast<float>(grey.at(crop.left + tap.first + static_cast<int>(k), crop.top + y));
            }
            wide[static_cast<std::size_t>(y) * scaledWidth + x] = value;
        }
    }
    inputWidth = (scaledWidth + kWidthStep - 1) / kWidthStep * kWidthStep;
    std::vector<float> input(static_cast<std::size_t>(kLineHeight) * inputWidth);
    for (int y = 0; y < kLineHeight; ++y) {
        const Taps& tap = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < scaledWidth; ++x) {
            float value = 0;
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                value += tap.weights[k] * wide[(tap.first + k) * scaledWidth + x];
            }
            // the training pictures are 8-bit after scaling
            input[static_cast<std::size_t>(y) * inputWidth + x] = std::round(std::clamp(value, 0.0F, 255.0F));
        }
    }
    float low = 255;
    float high = 0;
    for (int y = 0; y < kLineHeight; ++y) {
        for (int x = 0; x < scaledWidth; ++x) {
            low = std::min(low, input[static_cast<std::size_t>(y) * inputWidth + x]);
            high = std::max(high, input[static_cast<std::size_t>(y) * inputWidth + x]);
        }
    }
    const float range = std::max(high - low, kMinStretchRange);
    for (int y = 0; y < kLineHeight; ++y) {
        float* row = input.data() + static_cast<std::size_t>(y) * inputWidth;
        for (int x = 0; x < scaledWidth; ++x) {
            row[x] = (row[x] - low) / range - 0.5F;
        }
        std::fill(row + scaledWidth, row + inputWidth, row[scaledWidth - 1]);
    }
    return input;
}

constexpr int kSpaceClass = kIconClass - 2;
constexpr int kOtherGlyphClass = kIconClass - 1;
static_assert(kClassTexts[kSpaceClass] == " " && kClassTexts[kOtherGlyphClass] == "\ufffd");

constexpr int kColonClass = 11;
static_assert(kClassTexts[1] == "0" && kClassTexts[10] == "9" && kClassTexts[kColonClass] == ":");
/// A colon found to be a semicolon; it reads as one, though the network has no class for it.
constexpr int kSemicolonMark = -1;

/// Where a colon's ink reaches below the baseline of the text beside it by more than this share of the
/// text's height, it is a semicolon ("12;34"): at 10 px its tail is a pixel or two, which the network
/// takes for a colon's lower dot. Rows below the line's box are looked at down to kTailSearch heights, as
/// a faint tail may lie outside the box.
constexpr double kSemicolonDepth = 0.12;
constexpr double kTailSearch = 0.3;

/// The lowest ink row of each column of `box`, -1 for a column without ink, following ink below the box
/// while it stays joined to the ink above. Ink is the side of the grey levels' Otsu split that covers
/// fewer of the box's pixels.
std::vector<int> lowestInkRows(const GreyView& grey, const PixelBox& box) {
    GreyHistogram histogram{};
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            histogram[grey.at(x, y)] += 1;
        }
    }
    std::vector<int> lowest(static_cast<std::size_t>(box.width()), -1);
    const std::optional<OtsuSplit> split = otsuSplitOfHistogram(histogram);
    if (!split) {
        return lowest;
    }
    double darkCount = 0;
    for (int level = 0; level <= split->lastDarkLevel; ++level) {
        darkCount += histogram[level];
    }
    const bool darkInk = 2 * darkCount < static_cast<double>(box.width()) * box.height();
    const auto isInk = [&](int x, int y) {
        return x >= box.left && x < box.right && (grey.at(x, y) <= split->lastDarkLevel) == darkInk;
    };
    const int searchBottom =
        std::min(grey.height, box.bottom + static_cast<int>(std::ceil(kTailSearch * box.height())));
    for (int x = box.left; x < box.right; ++x) {
        int& row = lowest[static_cast<std::size_t>(x - box.left)];
        for (int y = box.bottom - 1; y >= box.top && row < 0; --y) {
            if (isInk(x, y)) {
                row = y;
            }
        }
        while (row >= 0 && row + 1 < searchBottom &&
               (isInk(x, row + 1) || isInk(x - 1, row + 1) || isInk(x + 1, row + 1))) {
            ++row;
        }
    }
    return lowest;
}

/// The lowest ink rows of one line's box (see lowestInkRows), found the first time a check asks for them and
/// shared by the checks of that line.
class LowestInk {
public:
    LowestInk(const GreyView& grey, const PixelBox& box) : grey_(grey), box_(box) {}

    const std::vector<int>& rows() {
        if (!found_) {
            rows_ = lowestInkRows(grey_, box_);
            found_ = true;
        }
        return rows_;
    }

private:
    const GreyView& grey_;
    const PixelBox& box_;
    std::vector<int> rows_;
    bool found_ = false;
};

/// Marks each colon between digits whose ink reaches below the digits' baseline as a semicolon (see
/// kSemicolonDepth).
void markTailedColons(const PixelBox& box, const InkSpan& ink, LowestInk& lowestInk, std::vector<PathSymbol>& path) {
    const auto isDigit = [](int symbolClass) { return symbolClass >= 1 && symbolClass <= 10; };
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        if (path[i].symbolClass != kColonClass || !isDigit(path[i - 1].symbolClass) ||
            !isDigit(path[i + 1].symbolClass)) {
            continue;
        }
        const std::vector<int>& lowest = lowestInk.rows();
        // Each symbol's columns reach halfway to its neighbours'; the baseline is the lowest ink of the digits
        // on either side, as every digit reaches it.
        const auto boundary = [&](std::size_t after) {
            if (after == 0) {
                return 0;
            }
            if (after == path.size()) {
                return box.width();
            }
            const double step = (path[after - 1].lastStep + path[after].firstStep + 1) / 2.0;
            const int x = static_cast<int>(std::lround(ink.pictureColumn(kWidthStep * step))) - box.left;
            return std::clamp(x, 0, box.width());
        };
        const auto lowestIn = [&](int first, int last) {
            int row = -1;
            for (int x = first; x < last; ++x) {
                row = std::max(row, lowest[static_cast<std::size_t>(x)]);
            }
            return row;
        };
        const int colonBottom = lowestIn(boundary(i), boundary(i + 1));
        const int baseline =
            std::max(lowestIn(boundary(i - 1), boundary(i)), lowestIn(boundary(i + 1), boundary(i + 2)));
        if (colonBottom < 0 || baseline < 0) {
            continue;
        }
        const int height = baseline - box.top + 1;
        if (colonBottom - baseline > kSemicolonDepth * height) {
            path[i].symbolClass = kSemicolonMark;
        }
    }
}

/// A gap in the ink at least this share of the line's height wide parts an icon from the text beside it,
/// as a blank does. The network reads such a gap as a blank at some sizes only; the characters of a clock
/// stand closer, and a sign stands at most about a quarter of the height from its digit.
constexpr double kIconGap = 0.3;

/// Puts a blank between each icon and the character read right beside it where the ink between them has
/// a gap of kIconGap (see standsApart).
void markGapsBesideIcons(const PixelBox& box, const InkSpan& ink, LowestInk& lowestInk, std::vector<PathSymbol>& path) {
    const auto centre = [&](const PathSymbol& symbol) {
        const double step = (symbol.firstStep + symbol.lastStep + 1) / 2.0;
        const int x = static_cast<int>(std::lround(ink.pictureColumn(kWidthStep * step))) - box.left;
        return std::clamp(x, 0, box.width());
    };
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const int left = path[i].symbolClass;
        const int right = path[i + 1].symbolClass;
        if ((left == kIconClass) == (right == kIconClass) || left == kSpaceClass || right == kSpaceClass) {
            continue;
        }
        const std::vector<int>& lowest = lowestInk.rows();
        int run = 0;
        int widest = 0;
        for (int x = centre(path[i]); x < centre(path[i + 1]); ++x) {
            run = lowest[static_cast<std::size_t>(x)] < 0 ? run + 1 : 0;
            widest = std::max(widest, run);
        }
        if (widest >= kIconGap * box.height()) {
            const int step = path[i].lastStep;
            path.insert(path.begin() + static_cast<std::ptrdiff_t>(i) + 1, PathSymbol{kSpaceClass, 1, step, step});
            ++i;
        }
    }
}

/// Whether the icon at `index` of `path` stands apart from the text on each side that has any: with a
/// blank between, as a person sees an icon beside a clock. An icon read right against a character may
/// be a glyph of the text taken for one (a minus sign for a bar), so it stays in the text.
bool standsApart(const std::vector<PathSymbol>& path, std::size_t index) {
    const bool apartBefore =
        index == 0 || path[index - 1].symbolClass == kSpaceClass || path[index - 1].symbolClass == kIconClass;
    const bool apartAfter = index + 1 == path.size() || path[index + 1].symbolClass == kSpaceClass ||
                            path[index + 1].symbolClass == kIconClass;
    return apartBefore && apartAfter;
}

/// The path parted into items at the icons that stand apart, without the blanks at either end of an item.
/// An item's confidence is the product of its symbols' probabilities; an icon kept in an item reads as
/// U+FFFD, like any glyph outside the alphabet.
std::vector<RecognizedText> itemsOf(const std::vector<PathSymbol>& path) {
    std::vector<RecognizedText> items;
    RecognizedText item{"", 1};
    const auto finishItem = [&] {
        const std::size_t first = item.string.find_first_not_of(' ');
        if (first != std::string::npos) {
            const std::size_t last = item.string.find_last_not_of(' ');
            items.push_back({item.string.substr(first, last - first + 1), item.confidence});
        }
        item = {"", 1};
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const PathSymbol& symbol = path[i];
        if (symbol.symbolClass == kIconClass && standsApart(path, i)) {
            finishItem();
            continue;
        }
        const int shown = symbol.symbolClass == kIconClass ? kOtherGlyphClass : symbol.symbolClass;
        item.string += shown == kSemicolonMark ? ";" : kClassTexts[static_cast<std::size_t>(shown)];
        item.confidence *= symbol.probability;
    }
    finishItem();
    return items;
}

/// The best path through the line in `box`, read with the given margins, and whether ink before its first
/// symbol or after its last went unread (see kMaxUnreadInk).
struct LinePath {
    std::vector<PathSymbol> symbols;
    InkSpan ink;
    bool unreadAtStart = false;
    bool unreadAtEnd = false;
};

LinePath readPath(LineScorer& scorer, const GreyView& grey, const PixelBox& box, double leftMargin,
                  double rightMargin) {
    int width = 0;
    InkSpan ink;
    std::vector<float> input = lineInput(grey, box, leftMargin, rightMargin, width, ink);
    int steps = 0;
    const std::vector<float> scores = scorer.score(input, kLineHeight, width, steps);
    if (steps < 1 || scores.size() != static_cast<std::size_t>(kClassCount) * steps) {
        throw std::runtime_error("unexpected output shape");
    }
    LinePath path{decodedPath(scores.data(), kClassCount, steps, kSpaceClass), ink};
    if (!path.symbols.empty()) {
        const auto column = [](int step) { return kWidthStep * step + kWidthStep / 2.0; };
        path.unreadAtStart = column(path.symbols.front().firstStep) - ink.left > kMaxUnreadInk * ink.height;
        path.unreadAtEnd = ink.right - column(path.symbols.back().lastStep) > kMaxUnreadInk * ink.height;
    }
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

struct ClockNetwork::Impl {
    std::unique_ptr<LineScorer> scorer;
};

ClockNetwork::ClockNetwork(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ClockNetwork::~ClockNetwork() = default;

std::unique_ptr<ClockNetwork> ClockNetwork::fromModel(std::span<const std::uint8_t> model, ClockNetFormat format) {
    auto impl = std::make_unique<Impl>();
    impl->scorer = format == ClockNetFormat::Onnx ? loadOpenCvLineScorer(model) : loadOwnLineScorer(model);
    if (!impl->scorer) {
        return nullptr;
    }
    return std::unique_ptr<ClockNetwork>(new ClockNetwork(std::move(impl)));
}

std::unique_ptr<ClockNetwork> ClockNetwork::load(const std::string& modelPath) {
    const bool onnx = modelPath.size() >= 5 && modelPath.compare(modelPath.size() - 5, 5, ".onnx") == 0;
    const std::vector<std::uint8_t> model = fileBytes(modelPath);
    if (model.empty()) {
        return nullptr;
    }
    return fromModel(model, onnx ? ClockNetFormat::Onnx : ClockNetFormat::OwnWeights);
}

std::vector<RecognizedText> ClockNetwork::readLine(const GreyView& grey, const PixelBox& box) {
    LinePath path = readPath(*impl_->scorer, grey, box, kHorizontalMargin, kHorizontalMargin);
    // Only a line read with a colon can be a clock time once its ends are read; any other keeps what was
    // left unread as an unknown glyph, and costs no second run.
    const bool readsColon = std::any_of(path.symbols.begin(), path.symbols.end(),
                                        [](const PathSymbol& symbol) { return symbol.symbolClass == kColonClass; });
    if (readsColon && (path.unreadAtStart || path.unreadAtEnd)) {
        LinePath wider = readPath(*impl_->scorer, grey, box, path.unreadAtStart ? kWideMargin : kHorizontalMargin,
                                  path.unreadAtEnd ? kWideMargin : kHorizontalMargin);
        if (!wider.unreadAtStart && !wider.unreadAtEnd) {
            path = std::move(wider);
        }
    }
    LowestInk lowestInk(grey, box);
    markTailedColons(box, path.ink, lowestInk, path.symbols);
    markGapsBesideIcons(box, path.ink, lowestInk, path.symbols);
    // What was left unread is some glyph we cannot name.
    if (path.unreadAtStart) {
        path.symbols.insert(path.symbols.begin(), PathSymbol{kOtherGlyphClass, 1, 0, 0});
    }
    if (path.unreadAtEnd) {
        path.symbols.push_back(PathSymbol{kOtherGlyphClass, 1, 0, 0});
    }
    return itemsOf(path.symbols);
}

}  // namespace trr::platform
