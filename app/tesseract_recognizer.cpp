#include "app/tesseract_recognizer.h"

#include <optional>
#include <utility>
#include <vector>

namespace trr::app {
namespace {

class TesseractRecognizer final : public TextRecognizer {
public:
    explicit TesseractRecognizer(engines::tesseract::TesseractSettings settings) : reader_(std::move(settings)) {}

    bool perform(const platform::DecodedImage& image, TextRecognitionRequest& request) override {
        const engines::tesseract::GreyPicture picture{image.greyPixels().data(), image.width(), image.height()};
        const engines::tesseract::ReadingRequest reading{request.recognitionLevel == RecognitionLevel::Accurate,
                                                         request.usesLanguageCorrection, request.recognitionLanguages};
        std::optional<std::vector<engines::tesseract::RegionReading>> regions = reader_.read(picture, reading);
        if (!regions) {
            return false;
        }
        std::vector<RecognizedTextObservation> observations;
        observations.reserve(regions->size());
        for (engines::tesseract::RegionReading& region : *regions) {
            std::vector<RecognizedText> candidates;
            if (region) {
                candidates.push_back({std::move(region->text), region->confidence});
            }
            observations.emplace_back(std::move(candidates));
        }
        request.results = std::move(observations);
        return true;
    }

private:
    engines::tesseract::TesseractReader reader_;
};

}  // namespace

std::unique_ptr<TextRecognizer> makeTesseractRecognizer(engines::tesseract::TesseractSettings settings) {
    return std::make_unique<TesseractRecognizer>(std::move(settings));
}

}  // namespace trr::app
