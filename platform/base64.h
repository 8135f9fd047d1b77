#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace trr::platform {

/// Decodes standard padded base64 (RFC 4648 section 4) with no character skipped: the text must consist of
/// groups of four alphabet characters, the last of which may end in one or two "=". Blanks, line breaks,
/// the URL-safe letters "-" and "_", a missing pad and a pad anywhere but at the end all refuse the text.
/// Returns the decoded bytes (none for the empty text), or nullopt when the text is refused.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

}  // namespace trr::platform
