// The text recognizer over Tesseract's LSTM engine. This is the only file that includes Tesseract.

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "platform/tesseract_picture_preparation.h"
#include "platform/text_recognizer.h"
#include "platform/text_recognizer_tesseract_detail.h"
#include "platform/text_region_splitting.h"

#ifdef TRR_TESSERACT_USES_OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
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
    explicit TesseractTextRecognizer(TesseractSettings settings) : settings_(std::move(settings)) {}

    bool perform(const DecodedImage& image, TextRecognitionRequest& request) override {
        tesseract::TessBaseAPI* engine = engineFor(request);
        if (engine == nullptr) {
            return false;
        }
        const PixPointer picture = greyPix(image.greyPixels().data(), image.width(), image.height());
        if (!picture) {
            return false;
        }
        const PreparedPicture prepared = preparePictureForTesseract(picture.get(), settings_.preparation);
        if (!prepared.page) {
            return false;
        }
        engine->SetPageSegMode(static_cast<tesseract::PageSegMode>(settings_.pageSegmentationMode));
        engine->SetImage(prepared.page.get());
        // The picture has no resolution of its own; a fixed one keeps the engine from guessing one per picture.
        engine->SetSourceResolution(kAssumedResolution);
        const bool recognized = engine->Recognize(nullptr) == 0;
        if (recognized) {
            request.results = collectObservations(*engine, settings_);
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
        keepEngineOnThisThread();
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        // Dictionaries are read when the model loads, so language correction is settled here.
        const char* dawgs = request.usesLanguageCorrection ? "1" : "0";
        std::vector<std::string> names{"load_system_dawg",  "load_freq_dawg",   "load_punc_dawg", "load_number_dawg",
                                       "load_unambig_dawg", "load_bigram_dawg", "debug_file"};
        std::vector<std::string> values{dawgs, dawgs, dawgs, dawgs, dawgs, dawgs, "/dev/null"};
        for (const auto& [name, value] : settings_.engineVariables) {
            names.push_back(name);
            values.push_back(value);
        }
        if (engine->Init(TRR_TESSDATA_DIR, language.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                         false) != 0) {
            return nullptr;  // the next request tries again
        }
        engine_ = std::move(engine);
        engineLanguage_ = language;
        engineCorrects_ = request.usesLanguageCorrection;
        return engine_.get();
    }

    /// One observation per text region, in the engine's reading order: each text line, split at its wide word
    /// gaps. A line without any text gives one observation without a candidate.
    static std::vector<RecognizedTextObservation> collectObservations(tesseract::TessBaseAPI& engine,
                                                                      const TesseractSettings& settings) {
        std::vector<RecognizedTextObservation> observations;
        const std::unique_ptr<tesseract::ResultIterator> word(engine.GetIterator());
        if (!word || word->Empty(tesseract::RIL_TEXTLINE)) {
            return observations;
        }
        std::vector<LineWord> lineWords;
        int lineHeight = 0;
        auto closeLine = [&] {
            std::vector<TextRegion> regions = splitLineIntoRegions(lineWords, lineHeight, settings.regionRules);
            if (regions.empty()) {
                observations.emplace_back(std::vector<RecognizedText>{});
            }
            for (TextRegion& region : regions) {
                if (region.confidence < settings.minRegionConfidence) {
                    observations.emplace_back(std::vector<RecognizedText>{});
                    continue;
                }
                if (settings.readLeadingDashAsMinus) {
                    readLeadingDashAsMinus(region.text);
                }
                observations.emplace_back(std::vector<RecognizedText>{RecognizedText{region.text, region.confidence}});
            }
            lineWords.clear();
        };
        bool inLine = false;
        do {
            if (word->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                if (inLine) {
                    closeLine();
                }
                inLine = true;
                int left = 0;
                int top = 0;
                int right = 0;
                int bottom = 0;
                word->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
                lineHeight = bottom - top;
            }
            if (word->Empty(tesseract::RIL_WORD)) {
                continue;
            }
            LineWord lineWord;
            const std::unique_ptr<char[]> text(  // NOLINT(*-avoid-c-arrays): Tesseract hands out new[] text
                word->GetUTF8Text(tesseract::RIL_WORD));
            if (text) {
                lineWord.text = text.get();
            }
            lineWord.confidence = std::clamp(word->Confidence(tesseract::RIL_WORD) / 100.0F, 0.0F, 1.0F);
            int top = 0;
            int bottom = 0;
            word->BoundingBox(tesseract::RIL_WORD, &lineWord.left, &top, &lineWord.right, &bottom);
            if (settings.detachedSymbolGap > 0 || settings.semicolonDepth > 0) {
                std::vector<WordGlyph> glyphs = glyphsOf(*word);
                readTailedColonsAsSemicolons(glyphs, settings.semicolonDepth);
                for (LineWord& piece :
                     splitOffDetachedSymbols(glyphs, lineWord.confidence, lineHeight, settings.detachedSymbolGap)) {
                    lineWords.push_back(std::move(piece));
                }
                continue;
            }
            lineWords.push_back(std::move(lineWord));
        } while (word->Next(tesseract::RIL_WORD));
        if (inLine) {
            closeLine();
        }
        return observations;
    }

    /// The characters of the word at `word`, each with its extent.
    static std::vector<WordGlyph> glyphsOf(const tesseract::ResultIterator& word) {
        std::vector<WordGlyph> glyphs;
        tesseract::ResultIterator symbol(word);
        do {
            if (symbol.Empty(tesseract::RIL_SYMBOL)) {
                continue;
            }
            WordGlyph glyph;
            const std::unique_ptr<char[]> text(  // NOLINT(*-avoid-c-arrays): Tesseract hands out new[] text
                symbol.GetUTF8Text(tesseract::RIL_SYMBOL));
            if (text) {
                glyph.text = text.get();
            }
            symbol.BoundingBox(tesseract::RIL_SYMBOL, &glyph.left, &glyph.top, &glyph.right, &glyph.bottom);
            glyphs.push_back(std::move(glyph));
        } while (!symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
                 symbol.Next(tesseract::RIL_SYMBOL));
        return glyphs;
    }

    /// Debian's Tesseract runs parts of its LSTM in OpenMP parallel regions, each a handful of threads that
    /// wake for a few microseconds of work. The worker runs on one thread, and on one core those threads only
    /// wait for each other: measured on bench/pictures pinned to one core, they made recognition about a
    /// third slower. With no active parallel level allowed every region runs on the calling thread.
    /// OMP_THREAD_LIMIT would do the same, but the worker reads no environment.
    static void keepEngineOnThisThread() {
#ifdef TRR_TESSERACT_USES_OPENMP
        omp_set_max_active_levels(0);
#endif
    }

    static void readLeadingDashAsMinus(std::string& text) {
        static const std::string kEmDash = "\u2014";
        if (text.size() > kEmDash.size() && text.compare(0, kEmDash.size(), kEmDash) == 0 &&
            text[kEmDash.size()] >= '0' && text[kEmDash.size()] <= '9') {
            text.replace(0, kEmDash.size(), "\u2212");
        }
    }

    static constexpr int kAssumedResolution = 300;

    TesseractSettings settings_;
    std::unique_ptr<tesseract::TessBaseAPI> engine_;
    std::string engineLanguage_;
    bool engineCorrects_ = false;
};

}  // namespace

TesseractSettings shippedTesseractSettings() {
    // Each value was chosen with bench/accuracy/trr_tune_tesseract on bench/pictures. The figures are the
    // clock pictures read whole (signs counted leniently) in the comparison that chose the value; runs of the
    // same settings differ by about a point.
    TesseractSettings settings;
    PicturePreparation& preparation = settings.preparation;
    // The model reads dark text on light: 75% with the polarity made so, 31% without.
    preparation.normalizePolarity = true;
    // Our own threshold: 75%; grey for the engine's own 42%, Sauvola 72%, tiled contrast stretching 72-73%.
    preparation.binarization = Binarization::Global;
    // Badges: inverted inside, 54% of those pictures read before, 64% after. Mapped by their own two levels to
    // black text on white instead (dark text on a coloured badge, badges on a dark page): badges 72% -> 86%,
    // all 80.8% -> 82.8%. Boxes from 1.2 (81.9%), 1.5 (82.4%), 1.8 or 2.5 (81.5%) times as wide as tall.
    preparation.badgeMinAspect = 1.8F;
    // Capital height 24: 76%, 26: 76%, 27: 77%, 28: 79%, 29: 77%, 30: 75%, 32: 74%.
    // Measured again with the background, badge and outline steps below: 22: 77.5%, 26: 79.7%, 28: 84.2%,
    // 30: 78.3%, 36: 79.5%.
    preparation.targetTextHeight = 28;
    // Pictures where one threshold leaves a shape of more ink than 3 squares of the text height (a gradient, a
    // photo's shade, a badge around dark text) thresholded again against the background within 0.6 text
    // heights: 79.2% -> 80.8%, wrong candidates unchanged at 2.2%. For every picture it did worse (74.6-78.8%):
    // its strokes are thinner than one threshold's where the background is even. Windows 0.3 to 1 and blob
    // limits 1 to 6 all gave 79.7-81.2%.
    preparation.backgroundWindow = 0.6F;
    preparation.backgroundBlobInk = 3;
    // Not kept: taking the text there as light when one threshold left more character-like holes than shapes
    // (photos 57% -> 59-63%, gradients 88.5% -> 84.6%, all unchanged or worse); an 8-bit page that thresholds
    // to our split but keeps the soft edges of the characters (81.9-82.6%, and slower).
    // Outlined characters threshold hollow; holes whose inside is darker than the background by more than 0.3
    // of the way to the ink filled: outlined 61.5% -> 65.4%, all 82.8% -> 83.0%, wrong 2.2% -> 2.0% (0.2:
    // 82.4%, 0.45: 82.8%). Also filling holes lighter than the background did worse (82.6%, wrong 2.5%).
    preparation.outlineFillDarkness = 0.3F;
    // The tight colons of small text ("6:53" read as "653") are not opened by a page made wider (1.15: 77.5%,
    // 1.3: 77.0%) nor by thicker strokes (2 px: 78.3%, 3 px: 73.4%); both stay off. Measured since, against
    // 84.4-84.6% on the first 520 pictures, and not kept: colon dots found at a laxer threshold between two
    // characters and restored where one threshold lost them (84.4% -> 84.8%, but wrong 2.0% -> 2.2% and
    // slower), drawn as squares (82.8%), or also set apart from their digits (0.05 to 0.2 text heights:
    // 73.9-83.9%); a laxer threshold for the whole page (bias 0.1 to 0.3: 77.9-81.7%); eroding the strokes of
    // pages whose mean stroke is wider than 0.2 to 0.3 text heights (82.6-84.4%); light text taken from the
    // local background where that gives more shapes of the text's height (83.0%, photos 57% -> 55%); the page
    // cut to its ink before the padding (84.4%, no faster); scaling without sharpening (84.4%); badges from
    // 1.0, 1.2 or 1.5 times as wide as tall (82.6-84.2%); capital heights 27 and 29 (81.5%).
    // 10 and 40 pixels read within a point of 20; the engine misses text that touches the edge.
    preparation.padding = 20;
    // Sparse text 79%; automatic layout (3) 69%, one column (4) 77%, one block (6) 74%.
    settings.pageSegmentationMode = 11;
    // Regions the engine is unsure of left without a candidate: 0.2: 82.1%, 0.4: 80.1% (wrong 1.1%, one false
    // positive fewer), 0.5: 77.0%, against 84.2% with none. The host gets the confidence, so none is set.
    // At half a line height 2 points more are read, but "9:41 AM" in a monospace font splits in two.
    settings.regionRules.splitGap = 1.5F;
    // Icons beside the clock, read as symbols or unsure letters, cut off: +4 points.
    settings.regionRules.symbolSplitGap = 0.2F;
    settings.regionRules.symbolConfidence = 0.85F;
    // An icon the engine took into a word ("-1:03°"), cut off at a gap wider than a tenth of the line: 84.2%
    // -> 84.4% (0.02 to 0.2 the same), wrong candidates unchanged.
    settings.detachedSymbolGap = 0.1F;
    // Also an icon read as one sure letter ("X -56:28"): 83.0% -> 83.7%, wrong candidates unchanged.
    settings.regionRules.loneLetterIsSymbol = true;
    // "80: 36" taken as the one word it is: +0.5 points.
    settings.regionRules.joinGap = 0.35F;
    // Digit groups taken apart at the colon ("80: 36", "576" and ":06") joined up to a line height apart:
    // 83.7% -> 84.2% (0.5: 83.9%; 0.8 to 1.5 the same), wrong candidates unchanged.
    settings.regionRules.colonJoinGap = 1.0F;
    // "12;34" is read "12:34"; a colon whose extent reaches below the digits beside it by more than an eighth
    // of their height read as the semicolon it is: false positives 2 -> 1 of 72, clock pictures unchanged
    // (0.1 and 0.15 the same; 0.05 loses 0.7 points). A colon's dots end at the digits' baseline.
    settings.semicolonDepth = 0.12F;
    // +3 points.
    settings.readLeadingDashAsMinus = true;
    // The engine's own retry of unsure lines on the inverted picture recognizes them a second time: off, for
    // one pass per picture. It bought a point for a tenth more time.
    // The engine's layout drops as noise any shape whose ink fills more than 0.7 of its box, and so the
    // solid digits of bold or blurred text ("0:10" read as nothing): kept at any fill, 84.6% -> 84.8%
    // (2 pictures gained, 1 lost; 0.9 and 0.95 the same, 0.8 unchanged), wrong and false positives unchanged.
    // Not kept, as they change no reading and no time we can measure: textord_tabfind_find_tables=0,
    // textord_disable_pitch_test=1, textord_fast_pitch_test=1, paragraph_text_based=0,
    // tessedit_fix_fuzzy_spaces=0; enable_noise_removal=0 and lstm_use_matrix=0 lose 0.2 and 1.1 points.
    // A resolution of 100 or 150 instead of 300 reads the same within a picture, 600 loses 2.9 points.
    settings.engineVariables = {{"tessedit_do_invert", "0"}, {"textord_noise_area_ratio", "1.0"}};
    return settings;
}

std::unique_ptr<TextRecognizer> makeTesseractTextRecognizer(TesseractSettings settings) {
    return std::make_unique<TesseractTextRecognizer>(std::move(settings));
}

}  // namespace trr::platform
