#pragma once

// The memory guard in front of the picture decoder, for tests and fuzzing.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/decoded_image.h"

namespace trr::platform::detail {

/// An upper estimate of the memory, in bytes, that decoding `bytes` takes, read from the picture's headers
/// without decoding any pixel. nullopt when the bytes carry no header that the decoder understands, or
/// when they declare an image larger than the decoder can hold at all. Writes nothing to standard error.
std::optional<std::uint64_t> decodingMemoryBytes(std::span<const std::uint8_t> bytes);

/// decodeImage, refusing unread every picture whose decoding may need more than `budgetBytes`.
std::optional<DecodedImage> decodeImageWithin(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes);

}  // namespace trr::platform::detail
