#include "platform/base64.h"

#include <array>
#include <cstddef>

namespace trr::platform {
namespace {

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
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    const std::size_t dataLength = text.size() - padding;
    std::uint32_t accumulator = 0;
    for (std::size_t i = 0; i < dataLength; ++i) {
        const std::uint8_t value = kDecodeTable[static_cast<std::uint8_t>(text[i])];
        if (value == kInvalid) {
            return std::nullopt;  // also a "=" before the end
        }
        accumulator = (accumulator << 6U) | value;
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> 16U));
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> 8U));
            bytes.push_back(static_cast<std::uint8_t>(accumulator));
            accumulator = 0;
        }
    }
    // The last group holds two or three characters when padded: one or two more bytes.
    if (padding == 2) {
        bytes.push_back(static_cast<std::uint8_t>(accumulator >> 4U));
    } else if (padding == 1) {
        bytes.push_back(static_cast<std::uint8_t>(accumulator >> 10U));
        bytes.push_back(static_cast<std::uint8_t>(accumulator >> 2U));
    }
    return bytes;
}

}  // namespace trr::platform
