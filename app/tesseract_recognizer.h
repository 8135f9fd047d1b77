#pragma once

#include <memory>

#include "clock_reading/text_recognizer.h"
#include "engines/tesseract/tesseract_reader.h"

namespace trr::app {

/// The text recognizer over the Tesseract adapter (engines/tesseract/) with `settings`: each region the
/// engine reads is one observation, with its reading as the one candidate or none. Making it loads nothing;
/// the model loads at the first perform. A perform fails for a level other than accurate, a language other
/// than US English, or when the engine fails.
std::unique_ptr<TextRecognizer> makeTesseractRecognizer(engines::tesseract::TesseractSettings settings);

}  // namespace trr::app
