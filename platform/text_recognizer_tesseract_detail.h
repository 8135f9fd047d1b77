#pragma once

// The Tesseract recognizer with its settings open, for the tests and the tuning tool. A worker built with
// TRR_RECOGNIZER=tesseract uses this recognizer with shippedTesseractSettings().

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/tesseract_picture_preparation.h"
#include "platform/text_recognizer.h"
#include "platform/text_region_splitting.h"

namespace trr::platform {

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
    /// A region the engine is less sure of than this is reported as an observation without a candidate,
    /// as an engine reports a shape it finds no reading for; 0 reports every region.
    float minRegionConfidence = 0;
    /// The model has no minus sign and no en dash: it reads either as an em dash. When set, an em dash
    /// that opens a region and stands before a digit is reported as the minus sign it stands for.
    bool readLeadingDashAsMinus = false;
    /// Further engine variables, name and value, set when the model loads.
    std::vector<std::pair<std::string, std::string>> engineVariables;
};

/// The settings the worker ships with, each chosen by measurement on bench/pictures.
TesseractSettings shippedTesseractSettings();

/// A Tesseract recognizer with `settings`. Making it loads nothing; the model loads at the first perform.
std::unique_ptr<TextRecognizer> makeTesseractTextRecognizer(TesseractSettings settings);

}  // namespace trr::platform
