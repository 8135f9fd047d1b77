#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/decoded_image.h"

namespace trr {

enum class RecognitionLevel { Accurate, Fast };

/// One reading that the recognizer proposes for a text region.
struct RecognizedText {
    std::string string;    ///< UTF-8, exactly as recognized
    float confidence = 0;  ///< 0 to 1
};

/// One text region that the recognizer reports, with its candidate readings, best first.
class RecognizedTextObservation {
public:
    explicit RecognizedTextObservation(std::vector<RecognizedText> candidatesBestFirst)
        : candidates_(std::move(candidatesBestFirst)) {}

    /// At most `maxCount` candidates, best first; possibly none.
    [[nodiscard]] std::vector<RecognizedText> topCandidates(std::size_t maxCount) const {
        const std::size_t count = maxCount < candidates_.size() ? maxCount : candidates_.size();
        return {candidates_.begin(), candidates_.begin() + static_cast<std::ptrdiff_t>(count)};
    }

private:
    std::vector<RecognizedText> candidates_;
};

/// What to recognize and how; after a successful perform it also holds the results.
struct TextRecognitionRequest {
    RecognitionLevel recognitionLevel = RecognitionLevel::Accurate;
    bool usesLanguageCorrection = true;
    std::vector<std::string> recognitionLanguages;  ///< BCP 47 tags, such as "en-US"
    /// Set by a successful perform: the observations in the recognizer's order, or nothing at all.
    std::optional<std::vector<RecognizedTextObservation>> results;
};

/// The seam in front of a text recognition engine; app/ chooses the one the worker runs.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    /// Carries out `request` over the whole of `image`, synchronously. Returns true when the request has been
    /// carried out (its results are then set or left empty), false when recognition failed. Never throws,
    /// and writes nothing to standard output or standard error.
    virtual bool perform(const platform::DecodedImage& image, TextRecognitionRequest& request) = 0;

protected:
    TextRecognizer() = default;
    TextRecognizer(const TextRecognizer&) = default;
    TextRecognizer& operator=(const TextRecognizer&) = default;
    TextRecognizer(TextRecognizer&&) = default;
    TextRecognizer& operator=(TextRecognizer&&) = default;
};

}  // namespace trr
