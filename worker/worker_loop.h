#pragma once

#include <cstdio>
#include <string_view>

#include "clock_reading/text_recognizer.h"
#include "worker/protocol.h"

namespace trr {

/// Takes one request line (well-formed UTF-8, terminator removed) through decoding, recognition and the
/// clock-time filter. Every failure on the way becomes the failure response; it never throws.
ClockResponse handleRequestLine(std::string_view requestLine, TextRecognizer& recognizer) noexcept;

/// Writes the response as one JSON line and flushes; writes nothing when it cannot be encoded.
void writeResponse(const ClockResponse& response, std::FILE* output);

/// Answers every line of `inputFd` on `output`, one request at a time, until the input ends. Returns 0.
int runWorker(int inputFd, std::FILE* output, TextRecognizer& recognizer);

}  // namespace trr
