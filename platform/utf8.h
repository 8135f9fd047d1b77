#pragma once

#include <string>
#include <string_view>

namespace trr::platform {

/// Returns `bytes` as well-formed UTF-8: each maximal ill-formed subsequence (in the sense of the Unicode
/// standard's recommended practice) becomes one U+FFFD. Well-formed input comes back unchanged.
std::string repairUtf8(std::string_view bytes);

/// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// Decodes well-formed UTF-8 into code points. Precondition: isValidUtf8(utf8).
std::u32string decodeUtf8(std::string_view utf8);

/// Encodes code points as UTF-8. Precondition: every element is a Unicode scalar value.
std::string encodeUtf8(std::u32string_view codePoints);

}  // namespace trr::platform
