#pragma once

#include <string>
#include <string_view>

namespace trr::platform {

/// Appends `utf8` as a JSON string literal: quotes, backslashes and control characters escaped, everything
/// else written as raw UTF-8. Returns false, leaving `out` unspecified, when `utf8` is not well-formed UTF-8.
bool appendJsonString(std::string& out, std::string_view utf8);

/// Appends `value` as a JSON number in the shortest form that reads back as the same double.
/// Returns false for NaN and infinities, which JSON cannot express.
bool appendJsonNumber(std::string& out, double value);

}  // namespace trr::platform
