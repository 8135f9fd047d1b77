#pragma once

// A text recognizer for tests: it reports the observations it was scripted with, can fail on demand, and
// records every request it was asked to carry out.

#include <gtest/gtest.h>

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
    /// What one perform does: succeed or fail, and set these observations as the results (or leave the
    /// results unset).
    struct Outcome {
        bool succeeds = true;
        std::optional<std::vector<ScriptedObservation>> results;
    };

    /// A perform that succeeds and sets `observations` as the results.
    static Outcome succeeding(std::vector<ScriptedObservation> observations) { return {true, std::move(observations)}; }
    /// A perform that fails without setting results.
    static Outcome failure() { return {false, std::nullopt}; }

    /// Every perform succeeds and sets these observations as the results.
    static ScriptedRecognizer reporting(std::vector<ScriptedObservation> observations) {
        return ScriptedRecognizer({succeeding(std::move(observations))}, true);
    }

    /// Every perform succeeds and leaves the results unset.
    static ScriptedRecognizer reportingNoResults() { return ScriptedRecognizer({Outcome{}}, true); }

    /// Every perform fails. With `observations` it fills the request's results all the same, as an engine
    /// may before it gives up, so that a caller who reads them anyway is caught out.
    static ScriptedRecognizer failing(std::optional<std::vector<ScriptedObservation>> observations = std::nullopt) {
        return ScriptedRecognizer({Outcome{false, std::move(observations)}}, true);
    }

    /// The n-th perform has the n-th outcome; one more perform than scripted fails, and fails the test.
    static ScriptedRecognizer inTurn(std::vector<Outcome> outcomes) {
        return ScriptedRecognizer(std::move(outcomes), false);
    }

    bool perform(const platform::DecodedImage& image, TextRecognitionRequest& request) override {
        const std::size_t index = requests_.size();
        requests_.push_back(RecordedRequest{request.recognitionLevel, request.usesLanguageCorrection,
                                            request.recognitionLanguages, request.results.has_value(), image.width(),
                                            image.height()});
        if (!repeats_ && index >= outcomes_.size()) {
            ADD_FAILURE() << "more performs than scripted";
            return false;
        }
        const Outcome& outcome = outcomes_[repeats_ ? 0 : index];
        if (outcome.results) {
            std::vector<RecognizedTextObservation> observations;
            for (const ScriptedObservation& candidates : *outcome.results) {
                observations.emplace_back(candidates);
            }
            request.results = std::move(observations);
        }
        return outcome.succeeds;
    }

    /// The requests carried out so far, oldest first.
    [[nodiscard]] const std::vector<RecordedRequest>& requests() const { return requests_; }

private:
    ScriptedRecognizer(std::vector<Outcome> outcomes, bool repeats)
        : outcomes_(std::move(outcomes)), repeats_(repeats) {}

    std::vector<Outcome> outcomes_;
    bool repeats_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace trr::testing
