#pragma once

// The pieces of the clock-time filter, for tests and fuzzing.

#include <string_view>

namespace trr::detail {

/// `text` without the whitespace and newline code points at its start and its end.
std::u32string_view trimWhitespaceAndNewlines(std::u32string_view text);

}  // namespace trr::detail
