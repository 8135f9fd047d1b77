#pragma once

// A weights file of our own flat format (docs/weights_format.md), built a 32-bit word at a time, for tests
// that load small hand-written networks.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace trr::testing {

/// The file's bytes: the format's magic, then each word little-endian, floats as their bits.
class WeightsFile {
public:
    WeightsFile() { bytes_ = {'C', 'L', 'K', 'N', 'E', 'T', '1', '\0'}; }
    WeightsFile& word(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        return *this;
    }
    WeightsFile& words(std::initializer_list<std::uint32_t> values) {
        for (const std::uint32_t value : values) {
            word(value);
        }
        return *this;
    }
    WeightsFile& floats(std::initializer_list<float> values) {
        for (const float value : values) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            word(bits);
        }
        return *this;
    }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace trr::testing
