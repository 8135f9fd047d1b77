#pragma once

// The Tesseract adapter: Tesseract's LSTM engine over our own picture preparation and splitting of lines
// into regions, with its settings open for the tests and the tuning tool. A worker built with
// TRR_RECOGNIZER=tesseract reads with shippedTesseractSettings().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engines/tesseract/picture_preparation.h"
#include "engines/tesseract/text_region_splitting.h"

namespace tesseract {
class TessBaseAPI;
}  // namespace tesseract

namespace trr::engines::tesseract {

/// Everything about how the recognizer drives Tesseract that is ours to choose.
struct TesseractSettings {
    PicturePreparation preparation;
    int pageSegmentationMode = 3;  ///< a tesseract::PageSegMode value; 3 is fully automatic layout
    RegionRules regionRules;       ///< how text lines are cut into regions
    /// A symbol at either end of a word, apart from the rest by more than this many line heights, is a word
    /// of its own (splitOffDetachedSymbols); 0 keeps the engine's words.
    float detachedSymbolGap = 0;
    /// A colon reaching below the digits beside it by more than this share of their height is a semicolon
    /// (readTailedColonsAsSemicolons); 0 keeps the engine's reading.
    float semicolonDepth = 0;
    /// A region the engine is less sure of than this is reported as a region without a reading, as an
    /// engine reports a shape it finds no reading for; 0 reports every region.
    float minRegionConfidence = 0;
    /// The model has no minus sign and no en dash: it reads either as an em dash. When set, an em dash
    /// that opens a region and stands before a digit is reported as the minus sign it stands for.
    bool readLeadingDashAsMinus = false;
    /// Further engine variables, name and value, set when the model loads.
    std::vector<std::pair<std::string, std::string>> engineVariables;
};

/// The settings the worker ships with, each chosen by measurement on bench/pictures
/// (docs/experiments/tesseract_settings.md).
TesseractSettings shippedTesseractSettings();

/// What to read and how.
struct ReadingRequest {
    bool accurate = true;  ///< the engine reads at the accurate level only
    bool usesLanguageCorrection = true;
    std::vector<std::string> languages;  ///< BCP 47 tags; the engine reads "en-US" (or "en") alone
};

/// The grey picture to read: `width` x `height` bytes at `pixels`, rows top to bottom without padding.
struct GreyPicture {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

/// One text region in the engine's reading order; no reading for a line without text or a region the
/// engine is too unsure of (see TesseractSettings::minRegionConfidence).
using RegionReading = std::optional<TextRegion>;

/// Reads pictures with Tesseract. Making it loads nothing; the model loads at the first read that needs it
/// and is kept, holding nothing of earlier pictures.
class TesseractReader {
public:
    explicit TesseractReader(TesseractSettings settings);
    ~TesseractReader();
    TesseractReader(const TesseractReader&) = delete;
    TesseractReader& operator=(const TesseractReader&) = delete;
    TesseractReader(TesseractReader&&) = delete;
    TesseractReader& operator=(TesseractReader&&) = delete;

    /// The regions of the whole of `picture`; nullopt when the engine cannot read the request's language
    /// or level, its model cannot be loaded, or recognition fails. Writes nothing to standard output or
    /// standard error.
    std::optional<std::vector<RegionReading>> read(const GreyPicture& picture, const ReadingRequest& request);

private:
    ::tesseract::TessBaseAPI* engineFor(const ReadingRequest& request);

    TesseractSettings settings_;
    std::unique_ptr<::tesseract::TessBaseAPI> engine_;
    std::string engineLanguage_;
    bool engineCorrects_ = false;
};

}  // namespace trr::engines::tesseract
