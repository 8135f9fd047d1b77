#include "worker/worker_loop.h"

#include <unistd.h>

#include "clock_reading/clock_time_filter.h"
#include "clock_reading/request_failure.h"
#include "clock_reading/text_recognition.h"
#include "platform/line_reader.h"
#include "platform/utf8.h"
#include "worker/request_decoding.h"

namespace trr {
namespace {

std::vector<ClockCandidate> readClockCandidates(std::string_view requestLine, TextRecognizer& recognizer) {
    std::vector<ClockCandidate> candidates;
    {
        // The picture and the readings go as soon as the candidates are collected.
        const platform::DecodedImage image = decodeRequestImage(requestLine);
        for (const TextReading& reading : recognizeText(image, recognizer)) {
            if (auto candidate = clockCandidateFromReading(reading)) {
                candidates.push_back(std::move(*candidate));
            }
        }
    }
    return candidates;
}

}  // namespace

ClockResponse handleRequestLine(std::string_view requestLine, TextRecognizer& recognizer) noexcept {
    ClockResponse response;
    try {
        response.candidates = readClockCandidates(requestLine, recognizer);
    } catch (...) {
        // RequestFailure, or an allocation that failed on the way: both are this request's failure alone.
        response.candidates.clear();
        response.error = std::string(kFailureMessage);
    }
    return response;
}

void writeResponse(const ClockResponse& response, std::FILE* output) {
    const std::optional<std::string> line = encodeResponse(response);
    if (!line) {
        return;
    }
    // A host that has gone away is not the worker's failure: neither the write nor the flush is checked.
    (void)std::fwrite(line->data(), 1, line->size(), output);
    (void)std::fputc('\n', output);
    (void)std::fflush(output);
}

int runWorker(int inputFd, std::FILE* output, TextRecognizer& recognizer) {
    platform::LineReader reader(inputFd, kMaxRequestLineBytes);
    while (auto rawLine = reader.nextLine()) {
        // Everything a request makes lives in this scope and is gone before the next line is read.
        std::string requestLine = std::move(*rawLine);
        rawLine.reset();
        if (!platform::isValidUtf8(requestLine)) {
            requestLine = platform::repairUtf8(requestLine);  // a sound line is not copied: it may be 8 MB
        }
        writeResponse(handleRequestLine(requestLine, recognizer), output);
    }
    return 0;
}

}  // namespace trr
