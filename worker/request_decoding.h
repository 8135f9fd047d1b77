#pragma once

#include "platform/decoded_image.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace trr {

/// The smallest request line, in UTF-8 bytes without its terminator, that is refused unparsed.
inline constexpr std::size_t kMaxRequestLineBytes = 8'000'000;

/// The picture bytes that a request line carries: the size test, strict JSON, the top-level "png" string,
/// strict base64. Throws RequestFailure at the first step that fails. Needs no image decoder.
std::vector<std::uint8_t> pictureBytesFromRequestLine(std::string_view requestLine);

/// The first image of the picture that a request line carries. Throws RequestFailure when the line yields
/// no picture, for any reason.
platform::DecodedImage decodeRequestImage(std::string_view requestLine);

}  // namespace trr
