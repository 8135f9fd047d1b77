// The whole path of one input through the worker: line framing, UTF-8 repair, decoding with the real
// picture decoder, recognition by a scripted recognizer, the clock-time filter and the response encoding.
//
// Input: the bytes of standard input. Its first line is the request. Every line after it is one region that
// the scripted recognizer reports for any picture that decodes: its readings, best first, each ended by
// 0x1F and a confidence byte (0 to 255 for 0 to 1); a line "!" makes recognition fail instead.

#include <simdjson.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "clock_reading/clock_time_form.h"
#include "clock_reading/text_recognizer.h"
#include "fuzz/fuzz_support.h"
#include "platform/line_reader.h"
#include "platform/utf8.h"
#include "worker/protocol.h"
#include "worker/request_decoding.h"
#include "worker/worker_loop.h"

namespace {

/// Reports the scripted readings for whatever image it is given, or fails when told to.
class ScriptedRecognizer final : public trr::TextRecognizer {
public:
    ScriptedRecognizer(std::vector<trr::RecognizedTextObservation> observations, bool fails)
        : observations_(std::move(observations)), fails_(fails) {}

    bool perform(const trr::platform::DecodedImage& /*image*/, trr::TextRecognitionRequest& request) override {
        if (fails_) {
            return false;
        }
        request.results = observations_;
        return true;
    }

private:
    std::vector<trr::RecognizedTextObservation> observations_;
    bool fails_;
};

[[noreturn]] void fail(const char* what) {
    (void)std::fprintf(stderr, "response rule broken: %s\n", what);
    std::abort();
}

/// Checks one encoded response line against the protocol: compact JSON with "candidates" and, only on
/// failure, "error" with the failure text; candidates with exactly "text" (a clock time) and "confidence".
void checkResponseLine(const std::string& line, bool mustBeFailure) {
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
        fail("line break inside the response");
    }
    if (!trr::platform::isValidUtf8(line)) {
        fail("response is not UTF-8");
    }
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    if (parser.parse(line).get(object) != simdjson::SUCCESS) {
        fail("response is not a JSON object");
    }
    std::optional<simdjson::dom::array> candidates;
    std::optional<std::string_view> error;
    for (const auto field : object) {
        if (field.key == "candidates" && !candidates) {
            simdjson::dom::array array;
            if (field.value.get_array().get(array) != simdjson::SUCCESS) {
                fail("candidates is not an array");
            }
            candidates = array;
        } else if (field.key == "error" && !error) {
            std::string_view text;
            if (field.value.get_string().get(text) != simdjson::SUCCESS) {
                fail("error is not a string");
            }
            error = text;
        } else {
            fail("unexpected or repeated member in the response");
        }
    }
    if (!candidates) {
        fail("no candidates member");
    }
    if (error && (*error != trr::kFailureMessage || candidates->size() != 0)) {
        fail("error with candidates, or with another text");
    }
    if (mustBeFailure && !error) {
        fail("a request that yields no picture, or whose recognition fails, was not answered with the failure");
    }
    for (const auto candidate : *candidates) {
        simdjson::dom::object member;
        if (candidate.get_object().get(member) != simdjson::SUCCESS || member.size() != 2) {
            fail("candidate is not an object of two members");
        }
        std::string_view text;
        double confidence = -1;
        if (member["text"].get_string().get(text) != simdjson::SUCCESS ||
            member["confidence"].get_double().get(confidence) != simdjson::SUCCESS) {
            fail("candidate without text or confidence");
        }
        if (!(confidence >= 0 && confidence <= 1)) {
            fail("confidence outside 0 to 1");
        }
        if (!trr::hasClockTimeForm(trr::platform::decodeUtf8(text))) {
            fail("candidate text is not a clock time");
        }
    }
}

std::vector<trr::RecognizedTextObservation> scriptedObservations(const std::vector<std::string>& scriptLines,
                                                                 bool& fails) {
    std::vector<trr::RecognizedTextObservation> observations;
    for (const std::string& scriptLine : scriptLines) {
        if (scriptLine == "!") {
            fails = true;
            continue;
        }
        std::vector<trr::RecognizedText> candidates;
        std::size_t start = 0;
        while (start < scriptLine.size()) {
            std::size_t end = scriptLine.find('\x1F', start);
            if (end == std::string::npos) {
                end = scriptLine.size();
            }
            const float confidence = end + 1 < scriptLine.size()
                                         ? static_cast<float>(static_cast<unsigned char>(scriptLine[end + 1])) / 255.0F
                                         : 0.5F;
            candidates.push_back({scriptLine.substr(start, end - start), confidence});
            start = end + 2;
        }
        observations.emplace_back(std::move(candidates));
    }
    return observations;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    trr::fuzzing::keepSanitizerReportsVisible();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The real line reader over an in-memory file, as the worker reads its standard input.
    const int fd = ::memfd_create("request", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    ::lseek(fd, 0, SEEK_SET);
    trr::platform::LineReader reader(fd, trr::kMaxRequestLineBytes);
    std::vector<std::string> lines;
    while (auto line = reader.nextLine()) {
        lines.push_back(std::move(*line));
    }
    ::close(fd);
    if (size > 0 && lines.empty()) {
        fail("input with bytes gave no line");
    }
    if (lines.empty()) {
        return 0;
    }

    const std::string requestLine = trr::platform::repairUtf8(lines.front());
    bool recognitionFails = false;
    auto observations = scriptedObservations({lines.begin() + 1, lines.end()}, recognitionFails);

    // What the response must be: the failure response when no picture comes out of the line or the
    // recognizer fails; otherwise the clock times among the best readings, in the recognizer's order.
    bool yieldsPicture = false;
    try {
        (void)trr::decodeRequestImage(requestLine);
        yieldsPicture = true;
    } catch (...) {
    }
    std::vector<trr::ClockCandidate> expected;
    for (const auto& observation : observations) {
        const auto best = observation.topCandidates(1);
        if (!best.empty()) {
            if (auto candidate = trr::clockCandidateFromReading({best.front().string, best.front().confidence})) {
                expected.push_back(std::move(*candidate));
            }
        }
    }
    const bool mustFail = !yieldsPicture || recognitionFails;

    ScriptedRecognizer recognizer(std::move(observations), recognitionFails);
    const trr::ClockResponse response = trr::handleRequestLine(requestLine, recognizer);
    const std::optional<std::string> encoded = trr::encodeResponse(response);
    if (!encoded) {
        fail("a response with finite confidences could not be encoded");
    }
    checkResponseLine(*encoded, mustFail);
    if (response.error.has_value() != mustFail || (!mustFail && response.candidates != expected)) {
        fail("the response is not the one the picture and the readings call for");
    }
    return 0;
}
