/*
 * Builds the line by appending to one string and gives up at the first value the JSON writer
 * refuses, so a half-built line never reaches the caller.
 */
#include "worker/protocol.h"

#include "platform/json_writer.h"

namespace trr {

std::optional<std::string> encodeResponse(const ClockResponse& response) {
    std::string line = R"({"candidates":[)";
    bool first = true;
    for (const ClockCandidate& candidate : response.candidates) {
        line += first ? R"({"text":)" : R"(,{"text":)";
        first = false;
        if (!platform::appendJsonString(line, candidate.text)) {
            return std::nullopt;
        }
        line += R"(,"confidence":)";
        if (!platform::appendJsonNumber(line, candidate.confidence)) {
            return std::nullopt;
        }
        line += '}';
    }
    line += ']';
    // With no candidates the array is still written, giving {"candidates":[],"error":"..."}.
    if (response.error) {
        line += R"(,"error":)";
        if (!platform::appendJsonString(line, *response.error)) {
            return std::nullopt;
        }
    }
    line += '}';
    return line;
}

}  // namespace trr
