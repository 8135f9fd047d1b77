#pragma once

#include <string>

namespace trr {

/// The best reading of one recognized text region, exactly as the recognizer reported it.
struct TextReading {
    std::string text;  ///< UTF-8, not trimmed
    float confidence = 0;  ///< 0 to 1, single precision as reported
};

}  // namespace trr
