#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/clocknet_network.h"
#include "platform/text_recognizer.h"

namespace trr::platform {

/// The recognizer over a panel of our own clock-text networks (see ClockNetwork), stored in `models`, which
/// must outlive the recognizer. It finds the text lines of the picture (findTextLines) and reads each once;
/// every item of a line (the text on either side of an icon) is one observation, in reading order, with one
/// candidate: the reading and its confidence. A line is read by the first network; unless that reading
/// settles the line (settlesTheLine: no colon read, or clock times read surely), the other networks read it
/// too and the reading most confidently a clock time is kept (mostConfidentClockReading). When no item reads like a
/// clock time, the picture is looked at again, with the lines found in other ways (the ink split in three
/// classes, the picture median filtered); a look's items replace the first ones when one of them reads like
/// a time with a confidence of at least 0.9. A picture gets at most 24 lines read over all its looks, the
/// tallest of each look first, and a line found again is not read again; so of a picture with very many
/// lines (texture, noise) only the 24 tallest of the first look are read. The networks are made from
/// `models` at the first perform and kept; they hold nothing of earlier pictures. A perform fails when no
/// model is given, or a network cannot be made or run. Any recognition level and language are accepted: the
/// networks read no words.
std::unique_ptr<TextRecognizer> makeClockNetTextRecognizer(std::vector<std::span<const std::uint8_t>> models,
                                                           ClockNetFormat format);

/// The same recognizer over the networks in the files `modelPaths` (see ClockNetwork::load), read at the
/// first perform; a perform fails while one of the files cannot be read.
std::unique_ptr<TextRecognizer> makeClockNetTextRecognizer(std::vector<std::string> modelPaths);

}  // namespace trr::platform
