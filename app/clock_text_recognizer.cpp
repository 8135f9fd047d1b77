#include "app/clock_text_recognizer.h"

#include <optional>
#include <utility>

#include "clock_reading/clock_time_filter.h"
#include "clock_text/embedded_weights.h"
#include "clock_text/recognizer.h"

namespace trr::app {
namespace {

/// The clock-time form and its relaxation, as the clock-text recognizer is to judge what it reads.
constexpr clock_text::ClockTimeTests kClockTimeTests{textHasClockTimeForm, textHoldsColonBetweenDigits};

class ClockTextRecognizer final : public TextRecognizer {
public:
    /// Leaves each perform's trace in `trace` when given.
    explicit ClockTextRecognizer(clock_text::Recognizer recognizer, clock_text::RecognitionTrace* trace = nullptr)
        : recognizer_(std::move(recognizer)), trace_(trace) {}

    bool perform(const platform::DecodedImage& image, TextRecognitionRequest& request) override {
        const clock_text::GreyView view{image.greyPixels().data(), image.width(), image.height()};
        std::optional<std::vector<clock_text::TextItem>> items = recognizer_.read(view, trace_);
        if (!items) {
            return false;
        }
        try {
            std::vector<RecognizedTextObservation> observations;
            observations.reserve(items->size());
            for (clock_text::TextItem& item : *items) {
                observations.emplace_back(std::vector<RecognizedText>{{std::move(item.text), item.confidence}});
            }
            request.results = std::move(observations);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    clock_text::Recognizer recognizer_;
    clock_text::RecognitionTrace* trace_;
};

/// The recognizer over the networks built into the program, with the built-in line detector when there is one.
clock_text::Recognizer shippedRecognizer() {
    clock_text::Recognizer recognizer =
        clock_text::Recognizer::overWeights(clock_text::embeddedWeights(), kClockTimeTests);
    recognizer.useLineDetectorWeights(clock_text::embeddedLineDetectorWeights());
    return recognizer;
}

}  // namespace

std::unique_ptr<TextRecognizer> makeClockTextRecognizer(std::vector<std::span<const std::uint8_t>> weights) {
    return std::make_unique<ClockTextRecognizer>(
        clock_text::Recognizer::overWeights(std::move(weights), kClockTimeTests));
}

std::unique_ptr<TextRecognizer> makeClockTextRecognizer(std::vector<std::string> paths) {
    return std::make_unique<ClockTextRecognizer>(
        clock_text::Recognizer::overWeightFiles(std::move(paths), kClockTimeTests));
}

std::unique_ptr<TextRecognizer> makeShippedClockTextRecognizer() {
    return std::make_unique<ClockTextRecognizer>(shippedRecognizer());
}

std::unique_ptr<TextRecognizer> makeTracedShippedClockTextRecognizer(clock_text::RecognitionTrace& trace) {
    return std::make_unique<ClockTextRecognizer>(shippedRecognizer(), &trace);
}

}  // namespace trr::app
