#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct Pix;  // Leptonica's image, the form the recognizer takes

namespace trr::platform {

/// The first image of a decoded picture, exactly as the image decoder yields it. Owns its pixels.
class DecodedImage {
public:
    /// Takes ownership of `pix`, which must not be null.
    explicit DecodedImage(Pix* pix);

    [[nodiscard]] Pix* pix() const { return pix_.get(); }
    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;

private:
    struct PixDeleter {
        void operator()(Pix* pix) const;
    };
    std::unique_ptr<Pix, PixDeleter> pix_;
};

/// Decodes picture bytes in any format the decoder recognises from the bytes themselves (PNG, JPEG, GIF,
/// TIFF, WebP, BMP, PNM, JPEG 2000), with no hint of the format, into its first image (frame or page 0),
/// untransformed. Returns nullopt when the bytes hold no picture the decoder can read. Writes nothing to
/// standard output or standard error.
std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes);

}  // namespace trr::platform
