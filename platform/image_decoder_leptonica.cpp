#include "platform/decoded_image.h"
#include "platform/stderr_silencer.h"

#include <leptonica/allheaders.h>

namespace trr::platform {

DecodedImage::DecodedImage(Pix* pix) : pix_(pix) {}

void DecodedImage::PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }

int DecodedImage::width() const { return pixGetWidth(pix_.get()); }

int DecodedImage::height() const { return pixGetHeight(pix_.get()); }

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    // Leptonica's own messages are switched off; those of the format libraries below it need the silencer.
    setMsgSeverity(L_SEVERITY_NONE);
    const StderrSilencer silencer;
    Pix* pix = pixReadMem(bytes.data(), bytes.size());
    if (pix == nullptr) {
        return std::nullopt;
    }
    return DecodedImage(pix);
}

}  // namespace trr::platform
