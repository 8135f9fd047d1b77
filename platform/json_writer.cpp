/*
 * Builds JSON text piece by piece at the end of a caller's string; both functions test their input
 * before the first append, so a refused value leaves the string as it was.
 */
#include "platform/json_writer.h"

#include "platform/utf8.h"

#include <array>
#include <charconv>
#include <cmath>

namespace trr::platform {

bool appendJsonString(std::string& out, std::string_view utf8) {
    if (!isValidUtf8(utf8)) {
        return false;
    }
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    out.push_back('"');
    for (const char c : utf8) {
        // A plain char may be signed, and the bytes of a multi-byte sequence would then be
        // negative and pass the test for control characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(kHexDigits[byte >> 4U]);
                    out.push_back(kHexDigits[byte & 0x0FU]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return true;
}

bool appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        return false;
    }
    // The longest shortest-form double takes 24 characters, as -2.2250738585072014e-308 does, so
    // the conversion cannot run out of room.
    std::array<char, 32> digits{};
    // Shortest round-trip form; a plain decimal where that is as short, so 0.5 stays "0.5".
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
    return true;
}

}  // namespace trr::platform
