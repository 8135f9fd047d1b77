/*
 * Checks and repairs UTF-8 and converts it to and from code points. Repair runs the fast check
 * over the whole input first and walks it sequence by sequence only when that fails. The two
 * conversions validate nothing, so bytes of unknown origin must pass isValidUtf8 or repairUtf8
 * before decodeUtf8. No state is kept between calls.
 */
#include "platform/utf8.h"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>

namespace trr::platform {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

/// Length of the well-formed sequence that starts at `pos`, or 0 when none does. `maximalPrefix` receives the
/// length of the maximal ill-formed subpart (at least 1) when the result is 0.
std::size_t wellFormedLength(std::string_view s, std::size_t pos, std::size_t& maximalPrefix) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(pos);
    maximalPrefix = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t secondMin = 0x80;
    std::uint8_t secondMax = 0xBF;
    // C0 and C1 could only begin overlong forms, so they end in the last branch with stray
    // continuation bytes and F5 to FF, each a bad unit of one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            secondMin = 0xA0;  // overlong forms
        } else if (lead == 0xED) {
            secondMax = 0x9F;  // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            secondMin = 0x90;  // overlong forms
        } else if (lead == 0xF4) {
            secondMax = 0x8F;  // above U+10FFFF
        }
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (pos + i >= s.size()) {
            return 0;
        }
        const std::uint8_t b = byte(pos + i);
        // The lead narrows the range of the second byte alone; later bytes may be anything from 80
        // to BF.
        const std::uint8_t lo = i == 1 ? secondMin : std::uint8_t{0x80};
        const std::uint8_t hi = i == 1 ? secondMax : std::uint8_t{0xBF};
        if (b < lo || b > hi) {
            return 0;
        }
        // Counts the bytes accepted so far: E2 82 41 fails at 41 with a prefix of 2, so E2 82
        // becomes one replacement and 41 is read afresh.
        maximalPrefix = i + 1;
    }
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    // The vectorised validator keeps the common case (an 8 MB line of ASCII) to a fraction of a millisecond.
    return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::string repairUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string repaired;
    // An estimate, not a bound: a lone bad byte grows from one byte to three.
    repaired.reserve(bytes.size() + bytes.size() / 2);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t prefix = 0;
        const std::size_t length = wellFormedLength(bytes, pos, prefix);
        if (length == 0) {
            repaired += kReplacementCharacter;
            // The prefix is at least 1, so the loop moves on even over bad bytes.
            pos += prefix;
        } else {
            repaired.append(bytes.substr(pos, length));
            pos += length;
        }
    }
    return repaired;
}

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string codePoints;
    codePoints.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[pos]);
        std::size_t length = 1;
        char32_t value = lead;
        // The tests run from the highest lead down because each checks only a lower bound.
        if (lead >= 0xF0) {
            length = 4;
            value = lead & 0x07U;
        } else if (lead >= 0xE0) {
            length = 3;
            value = lead & 0x0FU;
        } else if (lead >= 0xC0) {
            length = 2;
            value = lead & 0x1FU;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        for (std::size_t i = 1; i < length && pos + i < utf8.size(); ++i) {
            value = (value << 6U) | (static_cast<std::uint8_t>(utf8[pos + i]) & 0x3FU);
        }
        codePoints.push_back(value);
        pos += length;
    }
    return codePoints;
}

std::string encodeUtf8(std::u32string_view codePoints) {
    std::string utf8;
    utf8.reserve(codePoints.size());
    for (const char32_t c : codePoints) {
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0U | (c >> 6U)));
            utf8.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
        } else if (c < 0x10000) {
            // U+2212 takes this branch and becomes E2 88 92: its top four bits, then two groups of
            // six.
            utf8.push_back(static_cast<char>(0xE0U | (c >> 12U)));
            utf8.push_back(static_cast<char>(0x80U | ((c >> 6U) & 0x3FU)));
            utf8.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
        } else {
            utf8.push_back(static_cast<char>(0xF0U | (c >> 18U)));
            utf8.push_back(static_cast<char>(0x80U | ((c >> 12U) & 0x3FU)));
            utf8.push_back(static_cast<char>(0x80U | ((c >> 6U) & 0x3FU)));
            utf8.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
        }
    }
    return utf8;
}

}  // namespace trr::platform
