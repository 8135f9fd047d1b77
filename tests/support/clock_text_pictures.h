#pragma once

// The pictures of tests/clock_text/pictures/ and the texts a read gives of them, for the recognizer's tests.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "clock_text/text_item.h"
#include "platform/decoded_image.h"

namespace trr::testing {

/// The picture `name` of tests/clock_text/pictures/, decoded to grey; throws when it cannot be decoded.
inline platform::DecodedImage picture(const std::string& name) {
    std::ifstream file("tests/clock_text/pictures/" + name + ".png", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::optional<platform::DecodedImage> image = platform::decodeImage(bytes);
    if (!image) {
        throw std::runtime_error("cannot decode " + name);
    }
    return std::move(*image);
}

/// The texts of a read's items, in order; none when the read failed.
inline std::vector<std::string> textsOf(const std::optional<std::vector<clock_text::TextItem>>& items) {
    std::vector<std::string> texts;
    for (const clock_text::TextItem& item : items.value_or(std::vector<clock_text::TextItem>{})) {
        texts.push_back(item.text);
    }
    return texts;
}

}  // namespace trr::testing
