#include "clock_text/panel.h"

#include <algorithm>
#include <string>

namespace trr::clock_text {
namespace {

float clockTimeConfidence(const LineReading& reading, TextTest hasClockTimeForm) {
    float sum = 0;
    for (const TextItem& item : reading) {
        if (hasClockTimeForm(item.text)) {
            sum += item.confidence;
        }
    }
    return sum;
}

}  // namespace

bool settlesTheLine(const LineReading& firstReading, TextTest hasClockTimeForm) {
    const bool readsColon = std::any_of(firstReading.begin(), firstReading.end(),
                                        [](const TextItem& item) { return item.text.find(':') != std::string::npos; });
    if (!readsColon) {
        return true;
    }
    bool holdsClockTime = false;
    for (const TextItem& item : firstReading) {
        if (hasClockTimeForm(item.text)) {
            if (item.confidence < kSureClockTimeConfidence) {
                return false;
            }
            holdsClockTime = true;
        }
    }
    return holdsClockTime;
}

std::size_t mostConfidentClockReading(std::span<const LineReading> readings, TextTest hasClockTimeForm) {
    std::size_t best = 0;
    float bestConfidence = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const float confidence = clockTimeConfidence(readings[i], hasClockTimeForm);
        if (confidence > bestConfidence) {
            best = i;
            bestConfidence = confidence;
        }
    }
    return best;
}

}  // namespace trr::clock_text
