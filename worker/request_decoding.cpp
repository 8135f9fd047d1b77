#include "worker/request_decoding.h"

#include "clock_reading/request_failure.h"
#include "platform/base64.h"
#include "platform/json_reader.h"

namespace trr {

std::vector<std::uint8_t> pictureBytesFromRequestLine(std::string_view requestLine) {
    // The size comes first, so that an over-long line costs nothing but its reading.
    if (requestLine.size() >= kMaxRequestLineBytes) {
        throw RequestFailure();
    }
    const auto document = platform::JsonDocument::parse(requestLine);
    if (!document || document->rootKind() != platform::JsonKind::Object) {
        throw RequestFailure();
    }
    const auto pngText = document->rootMemberString("png");  // absent, or not a string
    if (!pngText) {
        throw RequestFailure();
    }
    auto bytes = platform::decodeBase64(*pngText);
    if (!bytes || bytes->empty()) {  // zero bytes are no picture
        throw RequestFailure();
    }
    return std::move(*bytes);
}

platform::DecodedImage decodeRequestImage(std::string_view requestLine) {
    const std::vector<std::uint8_t> pictureBytes = pictureBytesFromRequestLine(requestLine);
    auto image = platform::decodeImage(pictureBytes);
    if (!image) {
        throw RequestFailure();
    }
    return std::move(*image);
}

}  // namespace trr
