#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "clock_reading/text_recognizer.h"
#include "clock_text/recognition_trace.h"

namespace trr::app {

/// The text recognizer over our own clock-text recognizer (clock_text::Recognizer) with the networks whose
/// weights files are `weights` (which must outlive it), judging what it reads by the clock-time form of
/// clock_reading/. Every item it reads is one observation with one candidate, in reading order. A perform
/// fails when no network is given, one cannot be made, or one fails to run. Any recognition level and
/// language are accepted: the networks read no words.
std::unique_ptr<TextRecognizer> makeClockTextRecognizer(std::vector<std::span<const std::uint8_t>> weights);

/// The same over the weights files at `paths`, read at the first perform; a perform fails while one of them
/// cannot be read.
std::unique_ptr<TextRecognizer> makeClockTextRecognizer(std::vector<std::string> paths);

/// The recognizer over the networks built into the program (clock_text/embedded_weights.h).
std::unique_ptr<TextRecognizer> makeShippedClockTextRecognizer();

/// The same recognizer that leaves in `trace`, which must outlive it, what its last perform did: the looks
/// taken, and what each network read in each line found (clock_text::RecognitionTrace). It reads exactly
/// what the untraced one reads.
std::unique_ptr<TextRecognizer> makeTracedShippedClockTextRecognizer(clock_text::RecognitionTrace& trace);

}  // namespace trr::app
