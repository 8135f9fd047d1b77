#pragma once

#include "clock_reading/clock_time_filter.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trr {

/// The error text of every failure response.
inline constexpr std::string_view kFailureMessage = "无法读取所选时间区域";

/// The answer to one request line. It gets either candidates or the error text, never both.
struct ClockResponse {
    std::vector<ClockCandidate> candidates;
    std::optional<std::string> error;
};

/// The response's JSON form as one compact line without its LF: {"candidates":[...]} plus "error" when set.
/// Returns nullopt when it cannot be encoded (a confidence that is not finite, a text that is not UTF-8).
std::optional<std::string> encodeResponse(const ClockResponse& response);

}  // namespace trr
