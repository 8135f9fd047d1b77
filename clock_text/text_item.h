#pragma once

#include <string>

namespace trr::clock_text {

/// One item that the recognizer reads: the text of a line, or of the part of a line between two icons.
struct TextItem {
    std::string text;      ///< UTF-8, without blanks at its ends
    float confidence = 0;  ///< the product of the probabilities of its characters, 0 to 1
};

}  // namespace trr::clock_text
