/*
 * Parses one response line strictly into candidates and a failure flag, so that a departure from
 * the expected shape yields nullopt instead of a partly filled response. Members may come in
 * either order, which is why the rule that ties them together is checked after the loop.
 */
#include "tests/support/worker_response.h"

#include <simdjson.h>

namespace trr::testing {

std::optional<WorkerResponse> parseResponse(std::string_view line) {
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    if (parser.parse(simdjson::padded_string(line)).get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    WorkerResponse response;
    bool hasCandidates = false;
    for (const auto member : object) {
        if (member.key == "candidates") {
            simdjson::dom::array candidates;
            // The flag catches a second "candidates" here and a missing one at the end.
            if (hasCandidates || member.value.get(candidates) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            hasCandidates = true;
            for (const simdjson::dom::element element : candidates) {
                simdjson::dom::object candidate;
                std::string_view text;
                double confidence = -1;
                // Exactly two members, both found by name, leaves no room for an extra one.
                // Confidences of 0 and 1 themselves pass.
                if (element.get(candidate) != simdjson::SUCCESS || candidate.size() != 2 ||
                    candidate["text"].get(text) != simdjson::SUCCESS ||
                    candidate["confidence"].get(confidence) != simdjson::SUCCESS || !(confidence >= 0) ||
                    !(confidence <= 1)) {
                    return std::nullopt;
                }
                // The text is copied because the view points into the parser's memory, which ends
                // with this call.
                response.candidates.push_back({std::string(text), confidence});
            }
        } else if (member.key == "error") {
            std::string_view message;
            if (response.failed || member.value.get(message) != simdjson::SUCCESS ||
                message != "无法读取所选时间区域") {
                return std::nullopt;
            }
            response.failed = true;
        } else {
            return std::nullopt;
        }
    }
    // A failure must still carry "candidates", as an empty array.
    if (!hasCandidates || (response.failed && !response.candidates.empty())) {
        return std::nullopt;
    }
    return response;
}

std::vector<std::string> candidateTexts(const WorkerResponse& response) {
    std::vector<std::string> texts;
    for (const ResponseCandidate& candidate : response.candidates) {
        texts.push_back(candidate.text);
    }
    return texts;
}

}  // namespace trr::testing
