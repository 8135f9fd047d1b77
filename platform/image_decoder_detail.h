#pragma once

// The memory guard in front of the picture decoder and the decoder's steps, for tests and fuzzing.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/decoded_image.h"

struct Pix;  // Leptonica's image

namespace trr::platform::detail {

// The cap on the picture's size, tested on what its headers declare before any pixel is allocated. A
// request carries one screen region, and no screen has more pixels than the largest at the highest scale
// factor, about 40 megapixels (8K, 7680 x 4320, is 33): 50 megapixels lies above every region a host can
// capture. Per side, 16,384 pixels is more than twice the widest screen's 7,680, so a region across two screens side by
// side still passes, while a strip a few pixels high stays no longer than that: the recognizer's cost grows with a
// line's length as well as with its pixels. Everything above the cap gets the failure response, whatever the machine; a
// picture under it costs at most what a truthful 50-megapixel picture costs.

/// The most pixels a picture may have (for GIF, all frames together: its decoder expands every frame).
inline constexpr std::uint64_t kMaxPicturePixels = 50'000'000;

/// The longest side a picture may have, in pixels.
inline constexpr std::uint64_t kMaxPictureSide = 16'384;

struct PixDeleter {
    void operator()(Pix* pix) const;
};
/// A Leptonica image that the holder owns.
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

/// An upper estimate of the memory, in bytes, that decoding `bytes` takes, read from the picture's headers
/// without decoding any pixel. nullopt when the bytes carry no header that the decoder understands, or
/// when they declare a picture above the cap. Writes nothing to standard error.
std::optional<std::uint64_t> decodingMemoryBytes(std::span<const std::uint8_t> bytes);

/// Leptonica's image of the picture, as it decodes it, refusing unread every picture whose decoding may need
/// more than `budgetBytes`. Null when the bytes hold no picture it can read within the budget.
PixPointer decodePixWithin(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes);

/// `pix` in grey, one byte per pixel (see DecodedImage). nullopt when Leptonica cannot convert its depth.
std::optional<DecodedImage> greyImageOf(Pix* pix);

/// The memory that decodeImage lets one picture's decoding take, in bytes: half of what the process can use.
std::uint64_t decodingBudgetBytes();

/// decodeImage with the given budget: decodePixWithin, then greyImageOf.
std::optional<DecodedImage> decodeImageWithin(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes);

}  // namespace trr::platform::detail
