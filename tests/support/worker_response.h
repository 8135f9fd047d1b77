#pragma once

// Reading the worker's response lines back, as a host reads them, for the tests and the benchmarks.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trr::testing {

/// The response line that every failed request gets.
inline const std::string kFailureResponse = "{\"candidates\":[],\"error\":\"无法读取所选时间区域\"}";

struct ResponseCandidate {
    std::string text;
    double confidence = 0;
};

/// One response line read as JSON.
struct WorkerResponse {
    std::vector<ResponseCandidate> candidates;
    bool failed = false;  ///< it holds the failure's "error" member (and then no candidates)
};

/// The response in `line`, when it has the response's form: a JSON object with the member "candidates", a
/// list of objects that have only "text" (a string) and "confidence" (a number from 0 to 1), and no other
/// member but "error", which holds the failure message beside an empty list. nullopt otherwise.
[[nodiscard]] std::optional<WorkerResponse> parseResponse(std::string_view line);

/// The texts of `response`'s candidates, in order.
[[nodiscard]] std::vector<std::string> candidateTexts(const WorkerResponse& response);

}  // namespace trr::testing
