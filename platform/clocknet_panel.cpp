/*
 * Judges readings by their text form and confidence alone, to tell whether a line's first reading
 * can stand and which of several to keep. Both choices rest on the same form test: one compares
 * each item that passes it with a threshold, the other sums the confidences of such items. Nothing
 * is kept between calls, so their order does not matter.
 */
#include "platform/clocknet_panel.h"

#include <algorithm>
#include <string>

#include "platform/utf8.h"

namespace trr::platform {

namespace {

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

/// How many characters from `at` on satisfy `accepts`.
template <typename Accepts>
std::size_t runOf(const std::u32string& text, std::size_t at, Accepts accepts) {
    std::size_t end = at;
    while (end < text.size() && accepts(text[end])) {
        ++end;
    }
    return end - at;
}

// Items of any other form add nothing. Because this is a sum and not a mean, two clock times at
// 0.6 each give 1.2 and outrank a single one at 0.95.
float clockTimeConfidence(const LineReading& reading) {
    float sum = 0;
    for (const RecognizedText& item : reading) {
        if (hasClockTimeForm(item.string)) {
            sum += item.confidence;
        }
    }
    return sum;
}

}  // namespace

bool hasClockTimeForm(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    // Decoded to code points so that U+2212 or U+FF2F takes one position, as the index arithmetic
    // below assumes.
    const std::u32string line = decodeUtf8(text.substr(first, text.find_last_not_of(' ') + 1 - first));
    std::size_t at = 0;
    if (at < line.size() && (line[at] == U'-' || line[at] == U'\u2212' || line[at] == U'\u2013')) {
        ++at;
    }
    const std::size_t lead = runOf(line, at, [](char32_t c) { return isDigit(c) || c == U'O' || c == U'\uFF2F'; });
    if (lead < 1 || lead > 3) {
        return false;
    }
    at += lead;
    // The length test comes first and keeps the three indexed reads in range: "12:3" has a lead of
    // 2, and 2 + 3 exceeds its 4 characters.
    if (at + 3 > line.size() || line[at] != U':' || !isDigit(line[at + 1]) || !isDigit(line[at + 2])) {
        return false;
    }
    at += 3;
    if (at == line.size()) {
        return true;
    }
    if (line[at] != U'.' && line[at] != U',') {
        return false;
    }
    ++at;
    const std::size_t fraction = runOf(line, at, isDigit);
    return fraction >= 1 && fraction <= 3 && at + fraction == line.size();
}

bool settlesTheLine(const LineReading& firstReading) {
    const bool readsColon = std::any_of(firstReading.begin(), firstReading.end(), [](const RecognizedText& item) {
        return item.string.find(':') != std::string::npos;
    });
    if (!readsColon) {
        return true;
    }
    bool holdsClockTime = false;
    for (const RecognizedText& item : firstReading) {
        if (hasClockTimeForm(item.string)) {
            // One unsure clock time is enough to consult the other networks, however sure the rest
            // are.
            if (item.confidence < kSureClockTimeConfidence) {
                return false;
            }
            holdsClockTime = true;
        }
    }
    // Still false when a colon was read but no item has the full form, as with "1:2".
    return holdsClockTime;
}

std::size_t mostConfidentClockReading(std::span<const LineReading> readings) {
    std::size_t best = 0;
    float bestConfidence = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const float confidence = clockTimeConfidence(readings[i]);
        if (confidence > bestConfidence) {
            best = i;
            bestConfidence = confidence;
        }
    }
    return best;
}

}  // namespace trr::platform
