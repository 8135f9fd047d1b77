#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace trr::platform {

/// The first image of a decoded picture as the recognizers see it: one grey byte per pixel, rows top to
/// bottom without padding. Colour is weighted as in the clock-text networks' training pictures (ITU-R 601
/// luma, rounded as Pillow rounds it); other depths go through Leptonica's conversion to 8 bits.
class DecodedImage {
public:
    /// Takes `greyPixels`, which must hold `width` x `height` bytes.
    DecodedImage(int width, int height, std::vector<std::uint8_t> greyPixels)
        : width_(width), height_(height), greyPixels_(std::move(greyPixels)) {}

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] std::span<const std::uint8_t> greyPixels() const { return greyPixels_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> greyPixels_;
};

/// Decodes picture bytes in any format the decoder recognises from the bytes themselves (PNG, JPEG, GIF,
/// TIFF, WebP, BMP, PNM, JPEG 2000), with no hint of the format, into its first image (frame or page 0),
/// untransformed, in grey. Returns nullopt when the bytes hold no picture the decoder can read. Writes
/// nothing to standard output or standard error.
std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes);

}  // namespace trr::platform
