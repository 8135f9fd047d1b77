#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/clocknet_network.h"
#include "platform/text_recognizer.h"

struct Pix;

namespace trr::platform {

/// The picture as the recognizer sees it: one grey byte per pixel, rows top to bottom. Colour is weighted as
/// in the training pictures (ITU-R 601 luma, rounded as Pillow rounds it); other depths go through
/// Leptonica's conversion. Empty when that conversion fails.
std::vector<std::uint8_t> greyPixelsOf(Pix* pix);

/// The recognizer over our own clock-text network (see ClockNetwork) stored in `model`, which must outlive
/// the recognizer. It finds the text lines of the picture (findTextLines) and reads each once; every item of
/// a line (the text on either side of an icon) is one observation, in reading order, with one candidate: the
/// network's reading and confidence. When no item reads like a clock time, the picture is looked at again,
/// with the lines found in other ways (the ink split in three classes, the picture median filtered); a
/// look's items replace the first ones when one of them reads like a time with a confidence of at least
/// 0.9. A picture gets at most 24 lines read over all its looks, the tallest of each look first, and a line
/// found again is not read again; so of a picture with very many lines (texture, noise) only the 24
/// tallest of the first look are read. The network is made from `model` at the first perform and kept; it
/// holds nothing of earlier pictures. A perform fails when the network cannot be made or run. Any
/// recognition level and language are accepted: the network reads no words.
std::unique_ptr<TextRecognizer> makeClockNetTextRecognizer(std::span<const std::uint8_t> model, ClockNetFormat format);

/// The same recognizer over the network in the file `modelPath` (see ClockNetwork::load), read at the
/// first perform; a perform fails while the file cannot be read.
std::unique_ptr<TextRecognizer> makeClockNetTextRecognizer(std::string modelPath);

}  // namespace trr::platform
