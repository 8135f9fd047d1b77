#include "platform/clocknet_recognizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clocknet_line_finder.h"
#include "platform/clocknet_network.h"
#include "platform/clocknet_panel.h"
#include "platform/utf8.h"

namespace trr::platform {

namespace {

/// At most this many lines of a picture are read, over all its looks. A screen region with a clock holds a
/// few lines; a texture or noise can give hundreds of specks, each of which would cost a run of the network.
constexpr std::size_t kMaxLinesRead = 24;

/// The kMaxLinesRead tallest of `lines`, in their order.
std::vector<PixelBox> tallestInOrder(std::vector<PixelBox> lines) {
    if (lines.size() <= kMaxLinesRead) {
        return lines;
    }
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a].height() > lines[b].height(); });
    order.resize(kMaxLinesRead);
    std::sort(order.begin(), order.end());
    std::vector<PixelBox> kept;
    kept.reserve(order.size());
    for (const std::size_t index : order) {
        kept.push_back(lines[index]);
    }
    return kept;
}

/// True when `text`, without the blanks at its ends, holds only the network's clock characters (no blank
/// inside, no U+FFFD, no semicolon) and a colon between a digit or O and a digit: a reading that may be a
/// clock time. Which of them are is for the clock-time filter to say.
bool mayBeClockTime(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return false;
    }
    const std::u32string line =
        decodeUtf8(std::string_view(text).substr(first, text.find_last_not_of(' ') + 1 - first));
    const auto isLead = [](char32_t c) { return (c >= U'0' && c <= U'9') || c == U'O' || c == U'\uFF2F'; };
    bool colonBetween = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == U' ' || line[i] == U';' || line[i] == U'\uFFFD') {
            return false;
        }
        colonBetween = colonBetween || (line[i] == U':' && i > 0 && i + 1 < line.size() && isLead(line[i - 1]) &&
                                        line[i + 1] >= U'0' && line[i + 1] <= U'9');
    }
    return colonBetween;
}

/// How the lines of a picture are found on one look at it.
struct Look {
    InkSplit inkSplit;
    bool medianFiltered;  ///< found on medianOf3x3 of the picture; they are always read from the picture itself
};

/// The first look, and those taken in turn while no item of the looks before reads like a clock time: with
/// the grey split in three, for text lost in a background's grain (see InkSplit), and on the picture median
/// filtered, for segment digits whose glow or unlit segments join them into one piece or break them apart.
constexpr Look kFirstLook{InkSplit::TwoClasses, false};
constexpr std::array<Look, 2> kLaterLooks{Look{InkSplit::ThreeClasses, false}, Look{InkSplit::TwoClasses, true}};

/// A later look replaces the first only when one of its items reads like a time with at least this
/// confidence: each look is one more chance for something that is no clock (a glyph glued to a clock, which
/// filtering may wipe away) to read as one, and such readings are unsure.
constexpr float kMinLaterLookConfidence = 0.9F;

/// `line`, found on a later look, widened over each line of the first look in the same row: one whose top
/// and bottom lie within kSameRowShare of its height of its own, and which reaches into it. A later look
/// finds less ink than the first where the ink is faint (the blurred edge of a glyph glued to a clock, split
/// in three classes) or thin (taken away by the median), and reading only what is left could make a clock of
/// what was none. Lines of the first look that stand higher or lower are grain, or text run together with
/// it, which is what the later look is for.
constexpr double kSameRowShare = 0.25;

PixelBox withInkOfTheFirstLook(PixelBox line, const std::vector<PixelBox>& firstLines) {
    const PixelBox found = line;
    const double tolerance = kSameRowShare * found.height();
    for (const PixelBox& first : firstLines) {
        const bool sameRow =
            std::abs(first.top - found.top) <= tolerance && std::abs(first.bottom - found.bottom) <= tolerance;
        const bool reachesIn = first.left < found.right && found.left < first.right;
        if (sameRow && reachesIn) {
            line.left = std::min(line.left, first.left);
            line.right = std::max(line.right, first.right);
        }
    }
    return line;
}

/// Each of `load`'s networks for `sources`, or none when one of them cannot be made.
template <typename Source, typename Load>
std::vector<std::unique_ptr<ClockNetwork>> panelOf(const std::vector<Source>& sources, Load load) {
    std::vector<std::unique_ptr<ClockNetwork>> networks;
    for (const Source& source : sources) {
        networks.push_back(load(source));
        if (!networks.back()) {
            return {};
        }
    }
    return networks;
}

class ClockNetTextRecognizer final : public TextRecognizer {
public:
    /// Makes the networks of the panel, first to last; none when one of them cannot be made.
    using NetworkLoader = std::function<std::vector<std::unique_ptr<ClockNetwork>>()>;

    explicit ClockNetTextRecognizer(NetworkLoader loadNetworks) : loadNetworks_(std::move(loadNetworks)) {}

    bool perform(const DecodedImage& image, TextRecognitionRequest& request) override {
        try {
            if (networks_.empty()) {
                networks_ = loadNetworks_();
                if (networks_.empty()) {
                    return false;  // the next request tries again
                }
            }
            const GreyView view{image.greyPixels().data(), image.width(), image.height()};
            const std::vector<PixelBox> firstLines = tallestInOrder(findTextLines(view, kFirstLook.inkSplit));
            LineReadings readings;
            std::vector<RecognizedTextObservation> observations = readLines(view, firstLines, readings);
            if (!anyMayBeClockTime(observations, 0.0F)) {
                std::vector<std::uint8_t> filtered;
                for (const Look& look : kLaterLooks) {
                    if (readings.size() == kMaxLinesRead) {
                        break;  // no line could be read on another look
                    }
                    if (look.medianFiltered && filtered.empty()) {
                        filtered = medianOf3x3(view);
                    }
                    const GreyView linesIn =
                        look.medianFiltered ? GreyView{filtered.data(), view.width, view.height} : view;
                    std::vector<PixelBox> lines;
                    for (const PixelBox& found : tallestInOrder(findTextLines(linesIn, look.inkSplit))) {
                        const PixelBox line = withInkOfTheFirstLook(found, firstLines);
                        // Two lines widened over the same line of the first look are that line, read once.
                        if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
                            lines.push_back(line);
                        }
                    }
                    std::vector<RecognizedTextObservation> again = readLines(view, lines, readings);
                    if (anyMayBeClockTime(again, kMinLaterLookConfidence)) {
                        observations = std::move(again);
                        break;
                    }
                }
            }
            request.results = std::move(observations);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    /// The lines of one picture read so far, with their items: a later look that finds a line again does
    /// not read it again, and a picture gets at most kMaxLinesRead lines read over all its looks.
    using LineReadings = std::vector<std::pair<PixelBox, LineReading>>;

    /// Every item of the lines in `lines` of `view`, each its own observation, in the order of the lines.
    std::vector<RecognizedTextObservation> readLines(const GreyView& view, const std::vector<PixelBox>& lines,
                                                     LineReadings& readings) {
        std::vector<RecognizedTextObservation> observations;
        for (const PixelBox& line : lines) {
            auto read = std::find_if(readings.begin(), readings.end(),
                                     [&](const auto& reading) { return reading.first == line; });
            if (read == readings.end()) {
                if (readings.size() == kMaxLinesRead) {
                    continue;  // the picture has had all the reading it gets
                }
                read = readings.insert(readings.end(), {line, readWithPanel(view, line)});
            }
            for (const RecognizedText& item : read->second) {
                observations.emplace_back(std::vector<RecognizedText>{item});
            }
        }
        return observations;
    }

    /// The first network's reading of `line` when it settles the line; otherwise the reading of the panel
    /// that is most confidently a clock time.
    LineReading readWithPanel(const GreyView& view, const PixelBox& line) {
        std::vector<LineReading> readings;
        readings.reserve(networks_.size());
        readings.push_back(networks_.front()->readLine(view, line));
        if (settlesTheLine(readings.front())) {
            return std::move(readings.front());
        }
        for (std::size_t i = 1; i < networks_.size(); ++i) {
            readings.push_back(networks_[i]->readLine(view, line));
        }
        return std::move(readings[mostConfidentClockReading(readings)]);
    }

    static bool anyMayBeClockTime(const std::vector<RecognizedTextObservation>& observations, float minConfidence) {
        return std::any_of(
            observations.begin(), observations.end(), [minConfidence](const RecognizedTextObservation& item) {
                const std::vector<RecognizedText> best = item.topCandidates(1);
                return !best.empty() && best.front().confidence >= minConfidence && mayBeClockTime(best.front().string);
            });
    }

    NetworkLoader loadNetworks_;
    std::vector<std::unique_ptr<ClockNetwork>> networks_;
};

}  // namespace

std::unique_ptr<TextRecognizer> makeClockNetTextRecognizer(std::vector<std::span<const std::uint8_t>> models,
                                                           ClockNetFormat format) {
    return std::make_unique<ClockNetTextRecognizer>([models = std::move(models), format] {
        return panelOf(
            models, [format](std::span<const std::uint8_t> model) { return ClockNetwork::fromModel(model, format); });
    });
}

std::unique_ptr<TextRecognizer> makeClockNetTextRecognizer(std::vector<std::string> modelPaths) {
    return std::make_unique<ClockNetTextRecognizer>([paths = std::move(modelPaths)] {
        return panelOf(paths, [](const std::string& path) { return ClockNetwork::load(path); });
    });
}

}  // namespace trr::platform
