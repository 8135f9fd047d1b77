// The text recognizer over Tesseract's LSTM engine. This is the only file that includes Tesseract.

#include "platform/text_recognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <string>
#include <vector>

#ifndef TRR_TESSDATA_DIR
#error "TRR_TESSDATA_DIR must name the folder that holds eng.traineddata"
#endif

namespace trr::platform {
namespace {

/// Tesseract's name for the model of a language tag; empty when we ship no model for it.
std::string tesseractLanguage(const std::vector<std::string>& tags) {
    if (tags.size() == 1 && (tags.front() == "en-US" || tags.front() == "en")) {
        return "eng";
    }
    return {};
}

class TesseractTextRecognizer final : public TextRecognizer {
public:
    bool perform(const DecodedImage& image, TextRecognitionRequest& request) override {
        tesseract::TessBaseAPI* engine = engineFor(request);
        if (engine == nullptr) {
            return false;
        }
        engine->SetPageSegMode(tesseract::PSM_AUTO);
        engine->SetImage(image.pix());
        const bool recognized = engine->Recognize(nullptr) == 0;
        if (recognized) {
            request.results = collectObservations(*engine);
        }
        engine->Clear();  // drops the image and its results; the model stays
        return recognized;
    }

private:
    /// The engine with the model that `request` asks for. Loading a model takes about a quarter of a second,
    /// so the loaded one is kept for later requests; it holds no trace of earlier pictures.
    tesseract::TessBaseAPI* engineFor(const TextRecognitionRequest& request) {
        const std::string language = tesseractLanguage(request.recognitionLanguages);
        if (language.empty() || request.recognitionLevel != RecognitionLevel::Accurate) {
            return nullptr;
        }
        if (engine_ && language == engineLanguage_ && request.usesLanguageCorrection == engineCorrects_) {
            return engine_.get();
        }
        engine_.reset();
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        // Dictionaries are read when the model loads, so language correction is settled here.
        const char* dawgs = request.usesLanguageCorrection ? "1" : "0";
        const std::vector<std::string> names{"load_system_dawg", "load_freq_dawg",    "load_punc_dawg",
                                             "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg",
                                             "debug_file"};
        const std::vector<std::string> values{dawgs, dawgs, dawgs, dawgs, dawgs, dawgs, "/dev/null"};
        if (engine->Init(TRR_TESSDATA_DIR, language.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                         &values, false) != 0) {
            return nullptr;  // the next request tries again
        }
        engine_ = std::move(engine);
        engineLanguage_ = language;
        engineCorrects_ = request.usesLanguageCorrection;
        return engine_.get();
    }

    /// One observation per text line, in the engine's order; a line without text has no candidate.
    static std::vector<RecognizedTextObservation> collectObservations(tesseract::TessBaseAPI& engine) {
        std::vector<RecognizedTextObservation> observations;
        const std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
        if (!line) {
            return observations;
        }
        do {
            const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            std::vector<RecognizedText> candidates;
            if (text && text[0] != '\0') {
                const float confidence = line->Confidence(tesseract::RIL_TEXTLINE) / 100.0F;
                candidates.push_back(RecognizedText{text.get(), confidence < 0 ? 0 : confidence > 1 ? 1 : confidence});
            }
            observations.emplace_back(std::move(candidates));
        } while (line->Next(tesseract::RIL_TEXTLINE));
        return observations;
    }

    std::unique_ptr<tesseract::TessBaseAPI> engine_;
    std::string engineLanguage_;
    bool engineCorrects_ = false;
};

}  // namespace

std::unique_ptr<TextRecognizer> makeDefaultTextRecognizer() { return std::make_unique<TesseractTextRecognizer>(); }

}  // namespace trr::platform
