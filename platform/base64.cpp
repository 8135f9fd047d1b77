/*
 * Decodes padded Base64 in full or returns nullopt. A table built at compile time maps each
 * character to its six-bit value or to a marker; whole groups run through one loop and a padded
 * last group is handled after it, both writing into a buffer sized beforehand.
 */
#include "platform/base64.h"

#include <array>
#include <cstddef>

namespace trr::platform {
namespace {

// Real values stop at 63, so bit 0x80 is set in this marker alone and survives an OR of several
// lookups.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = makeDecodeTable();

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // The length is a nonzero multiple of four here, so the second-to-last character exists.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 - padding);
    const auto value = [&](std::size_t i) -> std::uint32_t { return kDecodeTable[static_cast<std::uint8_t>(text[i])]; };
    // Whole groups first, four letters to three bytes; an invalid letter (also a "=" before the end) has the
    // high bit set, so one test per group finds it.
    const std::size_t wholeGroups = text.size() / 4 - (padding > 0 ? 1 : 0);
    std::uint8_t* out = bytes.data();
    for (std::size_t group = 0; group < wholeGroups; ++group) {
        const std::size_t i = group * 4;
        const std::uint32_t a = value(i);
        const std::uint32_t b = value(i + 1);
        const std::uint32_t c = value(i + 2);
        const std::uint32_t d = value(i + 3);
        if (((a | b | c | d) & 0x80U) != 0) {
            return std::nullopt;
        }
        // For "TWFu" the values 19, 22, 5 and 46 join to 0x4D616E, the bytes of "Man".
        const std::uint32_t triple = (a << 18U) | (b << 12U) | (c << 6U) | d;
        out[0] = static_cast<std::uint8_t>(triple >> 16U);
        out[1] = static_cast<std::uint8_t>(triple >> 8U);
        out[2] = static_cast<std::uint8_t>(triple);
        out += 3;
    }
    // A padded last group holds two letters (one byte) or three (two bytes) before its pads.
    if (padding > 0) {
        const std::size_t i = wholeGroups * 4;
        const std::uint32_t a = value(i);
        const std::uint32_t b = value(i + 1);
        // With two pads the third character is "=", which the table marks invalid, so zero stands
        // in for it.
        const std::uint32_t c = padding == 1 ? value(i + 2) : 0;
        if (((a | b | c) & 0x80U) != 0) {
            return std::nullopt;
        }
        const std::uint32_t triple = (a << 18U) | (b << 12U) | (c << 6U);
        out[0] = static_cast<std::uint8_t>(triple >> 16U);
        // With two pads the buffer ends after out[0].
        if (padding == 1) {
            out[1] = static_cast<std::uint8_t>(triple >> 8U);
        }
    }
    return bytes;
}

}  // namespace trr::platform
