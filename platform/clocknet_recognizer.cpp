#include "platform/clocknet_recognizer.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clocknet_line_finder.h"
#include "platform/clocknet_network.h"
#include "platform/utf8.h"

namespace trr::platform {

std::vector<std::uint8_t> greyPixelsOf(Pix* pix) {
    const int width = pixGetWidth(pix);
    const int height = pixGetHeight(pix);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    if (pixGetDepth(pix) == 32) {
        const l_uint32* data = pixGetData(pix);
        const int wordsPerLine = pixGetWpl(pix);
        for (int y = 0; y < height; ++y) {
            const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
            for (int x = 0; x < width; ++x) {
                l_int32 red = 0;
                l_int32 green = 0;
                l_int32 blue = 0;
                extractRGBValues(line[x], &red, &green, &blue);
                grey[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint8_t>((red * 19595 + green * 38470 + blue * 7471 + 0x8000) >> 16);
            }
        }
        return grey;
    }
    Pix* eight = pixConvertTo8(pix, 0);
    if (eight == nullptr) {
        return {};
    }
    const l_uint32* data = pixGetData(eight);
    const int wordsPerLine = pixGetWpl(eight);
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        for (int x = 0; x < width; ++x) {
            grey[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
        }
    }
    pixDestroy(&eight);
    return grey;
}

namespace {

/// At most this many lines of a picture are read. A screen region with a clock holds a few lines; a
/// texture or noise can give hundreds of specks, each of which would cost a run of the network.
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
/// clock time.
/// Which of them are is for the clock-time filter to say.
bool mayBeClockTime(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return false;
    }
    const std::u32string line = decodeUtf8(std::string_view(text).substr(first, text.find_last_not_of(' ') + 1 - first));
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

class ClockNetTextRecognizer final : public TextRecognizer {
public:
    using NetworkLoader = std::function<std::unique_ptr<ClockNetwork>()>;

    explicit ClockNetTextRecognizer(NetworkLoader loadNetwork) : loadNetwork_(std::move(loadNetwork)) {}

    bool perform(const DecodedImage& image, TextRecognitionRequest& request) override {
        try {
            if (!network_) {
                network_ = loadNetwork_();
                if (!network_) {
                    return false;  // the next request tries again
                }
            }
            Pix* pix = image.pix();
            const std::vector<std::uint8_t> grey = greyPixelsOf(pix);
            if (grey.empty()) {
                return false;
            }
            const GreyView view{grey.data(), pixGetWidth(pix), pixGetHeight(pix)};
            std::vector<RecognizedTextObservation> observations = readLines(view, InkSplit::TwoClasses);
            // Grain on the background can hide the text from the split in two (see InkSplit); a picture
            // of which no item reads like a time is looked at once more, split in three.
            if (!anyMayBeClockTime(observations)) {
                std::vector<RecognizedTextObservation> second = readLines(view, InkSplit::ThreeClasses);
                if (anyMayBeClockTime(second)) {
                    observations = std::move(second);
                }
            }
            request.results = std::move(observations);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    /// Every item of every line found with `inkSplit`, each its own observation, lines in reading order.
    std::vector<RecognizedTextObservation> readLines(const GreyView& view, InkSplit inkSplit) {
        std::vector<RecognizedTextObservation> observations;
        for (const PixelBox& line : tallestInOrder(findTextLines(view, inkSplit))) {
            for (RecognizedText& item : network_->readLine(view, line)) {
                observations.emplace_back(std::vector<RecognizedText>{std::move(item)});
            }
        }
        return observations;
    }

    static bool anyMayBeClockTime(const std::vector<RecognizedTextObservation>& observations) {
        return std::any_of(observations.begin(), observations.end(), [](const RecognizedTextObservation& item) {
            const std::vector<RecognizedText> best = item.topCandidates(1);
            return !best.empty() && mayBeClockTime(best.front().string);
        });
    }

    NetworkLoader loadNetwork_;
    std::unique_ptr<ClockNetwork> network_;
};

}  // namespace

std::unique_ptr<TextRecognizer> makeClockNetTextRecognizer(std::span<const std::uint8_t> model, ClockNetFormat format) {
    return std::make_unique<ClockNetTextRecognizer>([model, format] { return ClockNetwork::fromModel(model, format); });
}

std::unique_ptr<TextRecognizer> makeClockNetTextRecognizer(std::string modelPath) {
    return std::make_unique<ClockNetTextRecognizer>([path = std::move(modelPath)] { return ClockNetwork::load(path); });
}

}  // namespace trr::platform
