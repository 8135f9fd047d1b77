#pragma once

#include <vector>

#include "clock_reading/text_reading.h"
#include "clock_reading/text_recognizer.h"
#include "platform/decoded_image.h"

namespace trr {

/// Runs `recognizer` over the whole image, once, at the accurate level without language correction, in US
/// English, and returns the best reading of each reported region in the recognizer's order (none for a
/// region without candidates). Throws RequestFailure when recognition fails.
std::vector<TextReading> recognizeText(const platform::DecodedImage& image, TextRecognizer& recognizer);

}  // namespace trr
