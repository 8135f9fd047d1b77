#pragma once

// A text recognizer for tests: it reports the observations it was given, can fail on demand, and records
// every request it was asked to carry out.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clock_reading/text_recognizer.h"

namespace trr::testing {

/// One observation: its candidate readings, best first (none for a region without any reading).
using ScriptedObservation = std::vector<RecognizedText>;

/// What the recognizer saw of one perform call.
struct RecordedRequest {
    RecognitionLevel recognitionLevel = RecognitionLevel::Fast;
    bool usesLanguageCorrection = true;
    std::vector<std::string> recognitionLanguages;
    bool hadResultsBefore = false;  ///< whether the request came with results already set, i.e. was reused
    int imageWidth = 0;
    int imageHeight = 0;
};

class ScriptedRecognizer final : public TextRecognizer {
public:
    /// Every perform succeeds and sets these observations as the results.
    static ScriptedRecognizer reporting(std::vector<ScriptedObservation> observations) {
        ScriptedRecognizer recognizer;
        recognizer.results_ = std::move(observations);
        return recognizer;
    }

    /// Every perform succeeds and leaves the results unset.
    static ScriptedRecognizer reportingNoResults() { return {}; }

    /// Every perform fails. With `observations` it fills the request's results all the same, as an engine
    /// may before it gives up, so that a caller who reads them anyway is caught out.
    static ScriptedRecognizer failing(std::optional<std::vector<ScriptedObservation>> observations = std::nullopt) {
        ScriptedRecognizer recognizer;
        recognizer.results_ = std::move(observations);
        recognizer.fails_ = true;
        return recognizer;
    }

    bool perform(const platform::DecodedImage& image, TextRecognitionRequest& request) override {
        requests_.push_back(RecordedRequest{request.recognitionLevel, request.usesLanguageCorrection,
                                            request.recognitionLanguages, request.results.has_value(), image.width(),
                                            image.height()});
        if (results_) {
            std::vector<RecognizedTextObservation> observations;
            for (const ScriptedObservation& candidates : *results_) {
                observations.emplace_back(candidates);
            }
            request.results = std::move(observations);
        }
        return !fails_;
    }

    /// The requests carried out so far, oldest first.
    [[nodiscard]] const std::vector<RecordedRequest>& requests() const { return requests_; }

private:
    ScriptedRecognizer() = default;

    std::optional<std::vector<ScriptedObservation>> results_;
    bool fails_ = false;
    std::vector<RecordedRequest> requests_;
};

}  // namespace trr::testing
