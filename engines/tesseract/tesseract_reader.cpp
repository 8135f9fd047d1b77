// The reader over Tesseract's LSTM engine. This is the only file that includes Tesseract.

#include "engines/tesseract/tesseract_reader.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#ifdef TRR_TESSERACT_USES_OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef TRR_TESSDATA_DIR
#error "TRR_TESSDATA_DIR must name the folder that holds eng.traineddata"
#endif

namespace trr::engines::tesseract {
namespace {

/// Tesseract's name for the model of a language tag; empty when we ship no model for it.
std::string tesseractLanguage(const std::vector<std::string>& tags) {
    if (tags.size() == 1 && (tags.front() == "en-US" || tags.front() == "en")) {
        return "eng";
    }
    return {};
}

/// The engine has no resolution of the picture's own; a fixed one keeps it from guessing one per picture.
constexpr int kAssumedResolution = 300;

/// Debian's Tesseract runs parts of its LSTM in OpenMP parallel regions, each a handful of threads that
/// wake for a few microseconds of work. The worker runs on one thread, and on one core those threads only
/// wait for each other: measured on bench/pictures pinned to one core, they made recognition about a
/// third slower. With no active parallel level allowed every region runs on the calling thread.
/// OMP_THREAD_LIMIT would do the same, but the worker reads no environment.
void keepEngineOnThisThread() {
#ifdef TRR_TESSERACT_USES_OPENMP
    omp_set_max_active_levels(0);
#endif
}

/// An em dash that opens `text` before a digit, as the minus sign it stands for.
void readLeadingDashAsMinus(std::string& text) {
    static const std::string kEmDash = "\u2014";
    if (text.size() > kEmDash.size() && text.compare(0, kEmDash.size(), kEmDash) == 0 && text[kEmDash.size()] >= '0' &&
        text[kEmDash.size()] <= '9') {
        text.replace(0, kEmDash.size(), "\u2212");
    }
}

/// The characters of the word at `word`, each with its extent.
std::vector<WordGlyph> glyphsOf(const ::tesseract::ResultIterator& word) {
    std::vector<WordGlyph> glyphs;
    ::tesseract::ResultIterator symbol(word);
    do {
        if (symbol.Empty(::tesseract::RIL_SYMBOL)) {
            continue;
        }
        WordGlyph glyph;
        const std::unique_ptr<char[]> text(  // NOLINT(*-avoid-c-arrays): Tesseract hands out new[] text
            symbol.GetUTF8Text(::tesseract::RIL_SYMBOL));
        if (text) {
            glyph.text = text.get();
        }
        symbol.BoundingBox(::tesseract::RIL_SYMBOL, &glyph.left, &glyph.top, &glyph.right, &glyph.bottom);
        glyphs.push_back(std::move(glyph));
    } while (!symbol.IsAtFinalElement(::tesseract::RIL_WORD, ::tesseract::RIL_SYMBOL) &&
             symbol.Next(::tesseract::RIL_SYMBOL));
    return glyphs;
}

/// The regions of one text line, its words in `lineWords`, appended to `readings` (see collectRegions).
void appendLineReadings(const std::vector<LineWord>& lineWords, int lineHeight, const TesseractSettings& settings,
                        std::vector<RegionReading>& readings) {
    std::vector<TextRegion> regions = splitLineIntoRegions(lineWords, lineHeight, settings.regionRules);
    if (regions.empty()) {
        readings.emplace_back(std::nullopt);
    }
    for (TextRegion& region : regions) {
        if (region.confidence < settings.minRegionConfidence) {
            readings.emplace_back(std::nullopt);
            continue;
        }
        if (settings.readLeadingDashAsMinus) {
            readLeadingDashAsMinus(region.text);
        }
        readings.emplace_back(std::move(region));
    }
}

/// The height of the text line that `word` is in.
int lineHeightAt(const ::tesseract::ResultIterator& word) {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    word.BoundingBox(::tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
    return bottom - top;
}

/// The word at `word`, of a line `lineHeight` high, appended to `lineWords`: whole, or in the pieces that
/// the settings split off it.
void appendWord(const ::tesseract::ResultIterator& word, int lineHeight, const TesseractSettings& settings,
                std::vector<LineWord>& lineWords) {
    LineWord lineWord;
    const std::unique_ptr<char[]> text(  // NOLINT(*-avoid-c-arrays): Tesseract hands out new[] text
        word.GetUTF8Text(::tesseract::RIL_WORD));
    if (text) {
        lineWord.text = text.get();
    }
    lineWord.confidence = std::clamp(word.Confidence(::tesseract::RIL_WORD) / 100.0F, 0.0F, 1.0F);
    int top = 0;
    int bottom = 0;
    word.BoundingBox(::tesseract::RIL_WORD, &lineWord.left, &top, &lineWord.right, &bottom);
    if (settings.detachedSymbolGap > 0 || settings.semicolonDepth > 0) {
        std::vector<WordGlyph> glyphs = glyphsOf(word);
        readTailedColonsAsSemicolons(glyphs, settings.semicolonDepth);
        for (LineWord& piece :
             splitOffDetachedSymbols(glyphs, lineWord.confidence, lineHeight, settings.detachedSymbolGap)) {
            lineWords.push_back(std::move(piece));
        }
        return;
    }
    lineWords.push_back(std::move(lineWord));
}

/// One region reading per text region, in the engine's reading order: each text line, split at its wide
/// word gaps. A line without any text gives one region without a reading.
std::vector<RegionReading> collectRegions(::tesseract::TessBaseAPI& engine, const TesseractSettings& settings) {
    std::vector<RegionReading> readings;
    const std::unique_ptr<::tesseract::ResultIterator> word(engine.GetIterator());
    if (!word || word->Empty(::tesseract::RIL_TEXTLINE)) {
        return readings;
    }
    std::vector<LineWord> lineWords;
    int lineHeight = 0;
    bool inLine = false;
    do {
        if (word->IsAtBeginningOf(::tesseract::RIL_TEXTLINE)) {
            if (inLine) {
                appendLineReadings(lineWords, lineHeight, settings, readings);
                lineWords.clear();
            }
            inLine = true;
            lineHeight = lineHeightAt(*word);
        }
        if (!word->Empty(::tesseract::RIL_WORD)) {
            appendWord(*word, lineHeight, settings, lineWords);
        }
    } while (word->Next(::tesseract::RIL_WORD));
    if (inLine) {
        appendLineReadings(lineWords, lineHeight, settings, readings);
    }
    return readings;
}

}  // namespace

TesseractReader::TesseractReader(TesseractSettings settings) : settings_(std::move(settings)) {}

TesseractReader::~TesseractReader() = default;

std::optional<std::vector<RegionReading>> TesseractReader::read(const GreyPicture& picture,
                                                                const ReadingRequest& request) {
    ::tesseract::TessBaseAPI* engine = engineFor(request);
    if (engine == nullptr) {
        return std::nullopt;
    }
    const PixPointer page = greyPix(picture.pixels, picture.width, picture.height);
    if (!page) {
        return std::nullopt;
    }
    const PreparedPicture prepared = preparePictureForTesseract(page.get(), settings_.preparation);
    if (!prepared.page) {
        return std::nullopt;
    }
    engine->SetPageSegMode(static_cast<::tesseract::PageSegMode>(settings_.pageSegmentationMode));
    engine->SetImage(prepared.page.get());
    engine->SetSourceResolution(kAssumedResolution);
    std::optional<std::vector<RegionReading>> regions;
    if (engine->Recognize(nullptr) == 0) {
        regions = collectRegions(*engine, settings_);
    }
    engine->Clear();  // drops the image and its results; the model stays
    return regions;
}

/// The engine with the model that `request` asks for. Loading a model takes about a quarter of a second,
/// so the loaded one is kept for later requests; it holds no trace of earlier pictures.
::tesseract::TessBaseAPI* TesseractReader::engineFor(const ReadingRequest& request) {
    const std::string language = tesseractLanguage(request.languages);
    if (language.empty() || !request.accurate) {
        return nullptr;
    }
    if (engine_ && language == engineLanguage_ && request.usesLanguageCorrection == engineCorrects_) {
        return engine_.get();
    }
    engine_.reset();
    keepEngineOnThisThread();
    auto engine = std::make_unique<::tesseract::TessBaseAPI>();
    // Dictionaries are read when the model loads, so language correction is settled here.
    const char* dawgs = request.usesLanguageCorrection ? "1" : "0";
    std::vector<std::string> names{"load_system_dawg",  "load_freq_dawg",   "load_punc_dawg", "load_number_dawg",
                                   "load_unambig_dawg", "load_bigram_dawg", "debug_file"};
    std::vector<std::string> values{dawgs, dawgs, dawgs, dawgs, dawgs, dawgs, "/dev/null"};
    for (const auto& [name, value] : settings_.engineVariables) {
        names.push_back(name);
        values.push_back(value);
    }
    if (engine->Init(TRR_TESSDATA_DIR, language.c_str(), ::tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                     false) != 0) {
        return nullptr;  // the next request tries again
    }
    engine_ = std::move(engine);
    engineLanguage_ = language;
    engineCorrects_ = request.usesLanguageCorrection;
    return engine_.get();
}

TesseractSettings shippedTesseractSettings() {
    // Each value was chosen with bench/accuracy/trr_tune_tesseract on bench/pictures; the measurements that
    // chose them, and those of what was tried and not kept, are in docs/experiments/tesseract_settings.md.
    TesseractSettings settings;
    PicturePreparation& preparation = settings.preparation;
    preparation.normalizePolarity = true;             // the model reads dark text on light
    preparation.binarization = Binarization::Global;  // our own threshold reads more than the engine's or Sauvola
    preparation.badgeMinAspect = 1.8F;                // badges mapped by their own two levels to black text on white
    preparation.targetTextHeight = 28;                // the capital height that read the most
    // Shapes of much ink (a gradient, a photo's shade, a badge) thresholded again against their background.
    preparation.backgroundWindow = 0.6F;
    preparation.backgroundBlobInk = 3;
    preparation.outlineFillDarkness = 0.3F;  // outlined characters threshold hollow; their holes are filled
    preparation.padding = 20;                // the engine misses text that touches the edge
    settings.pageSegmentationMode = 11;      // sparse text reads more than any layout mode
    // No minimum region confidence: the host gets the confidence, and every minimum read less.
    settings.regionRules.splitGap = 1.5F;            // a label far from the clock is a region of its own
    settings.regionRules.symbolSplitGap = 0.2F;      // icons beside the clock, read as symbols, cut off
    settings.regionRules.symbolConfidence = 0.85F;   // ... or read as letters the engine is unsure of
    settings.detachedSymbolGap = 0.1F;               // an icon the engine took into a word ("-1:03°") cut off
    settings.regionRules.loneLetterIsSymbol = true;  // an icon read as one sure letter ("X -56:28")
    settings.regionRules.joinGap = 0.35F;            // "80: 36" is the one word it is
    settings.regionRules.colonJoinGap = 1.0F;        // digit groups taken apart at the colon joined
    settings.semicolonDepth = 0.12F;                 // a colon with a tail is the semicolon it is
    settings.readLeadingDashAsMinus = true;          // the model reads a minus sign as an em dash
    // No second pass over unsure lines on the inverted picture; shapes of any fill are text, not noise.
    settings.engineVariables = {{"tessedit_do_invert", "0"}, {"textord_noise_area_ratio", "1.0"}};
    return settings;
}

}  // namespace trr::engines::tesseract
