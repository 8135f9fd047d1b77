/*
 * Turns one pass of a text recognizer into a flat list of readings: the request carries the
 * settings in and the observations back, failure leaves as an exception, and finding nothing gives
 * an empty list.
 */
#include "clock_reading/text_recognition.h"

#include <string>
#include <utility>
#include <vector>

#include "clock_reading/request_failure.h"

namespace trr {
namespace {

/// The languages the recognizer reads in.
const std::vector<std::string>& recognitionLanguages() {
    static const std::vector<std::string> kRecognitionLanguages{"en-US"};
    return kRecognitionLanguages;
}

}  // namespace

std::vector<TextReading> recognizeText(const platform::DecodedImage& image, TextRecognizer& recognizer) {
    TextRecognitionRequest request;
    request.recognitionLevel = RecognitionLevel::Accurate;
    // Must be set here, since a new request has correction switched on.
    request.usesLanguageCorrection = false;
    request.recognitionLanguages = recognitionLanguages();
    if (!recognizer.perform(image, request)) {
        throw RequestFailure();  // the results of a failed perform are never looked at
    }
    std::vector<TextReading> readings;
    if (!request.results) {
        return readings;
    }
    readings.reserve(request.results->size());
    for (const RecognizedTextObservation& observation : *request.results) {
        auto best = observation.topCandidates(1);
        // A skipped region leaves no placeholder, so a reading's index need not match its
        // observation's.
        if (best.empty()) {
            continue;
        }
        // topCandidates returned a copy, so moving the string out leaves the observation intact.
        readings.push_back(TextReading{std::move(best.front().string), best.front().confidence});
    }
    return readings;
}

}  // namespace trr
