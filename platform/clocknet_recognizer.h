#pragma once

#include <memory>
#include <string>

#include "platform/text_recognizer.h"

namespace trr::platform {

/// The recognizer over our own clock-text network (see ClockNetwork), whose model file is `modelPath`. It
/// finds the text lines of the picture (findTextLines) and reports one observation per line, in reading
/// order, each with one candidate: the network's reading and confidence, or no candidate when the network
/// reads nothing there. Of a picture with very many lines (texture, noise) only the 24 tallest are read.
/// The network loads at the first perform and stays loaded; a perform fails when it cannot be loaded or
/// run. Any recognition level and language are accepted: the network reads no words.
std::unique_ptr<TextRecognizer> makeClockNetTextRecognizer(std::string modelPath);

}  // namespace trr::platform
