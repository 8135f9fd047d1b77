#include "clock_reading/clock_time_form.h"

#include <cstddef>

namespace trr {
namespace {

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isSign(char32_t c) { return c == U'-' || c == U'\u2212' || c == U'\u2013'; }

bool isLeadCharacter(char32_t c) { return isDigit(c) || c == U'O' || c == U'\uFF2F'; }

/// Counts the code points from `pos` on that satisfy `accepts`, up to `maxCount`, and moves `pos` past them.
template <typename Predicate>
std::size_t takeWhile(std::u32string_view text, std::size_t& pos, std::size_t maxCount, Predicate accepts) {
    std::size_t count = 0;
    while (count < maxCount && pos < text.size() && accepts(text[pos])) {
        ++pos;
        ++count;
    }
    return count;
}

}  // namespace

// The element table of kClockTimePattern: the sets are disjoint, so taking each group greedily is exact.
bool hasClockTimeForm(std::u32string_view text) {
    // Too long or too short for any clock time: no need to look closer.
    if (text.size() < 4 || text.size() > 11) {
        return false;
    }
    std::size_t pos = 0;
    takeWhile(text, pos, 1, isSign);
    if (takeWhile(text, pos, 3, isLeadCharacter) == 0) {
        return false;
    }
    if (pos >= text.size() || text[pos] != U':') {
        return false;
    }
    ++pos;
    if (takeWhile(text, pos, 2, isDigit) != 2) {
        return false;
    }
    if (pos < text.size() && (text[pos] == U'.' || text[pos] == U',')) {
        ++pos;
        if (takeWhile(text, pos, 3, isDigit) == 0) {
            return false;
        }
    }
    return pos == text.size();
}

bool holdsColonBetweenDigits(std::u32string_view text) {
    bool colonBetween = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U' ' || text[i] == U';' || text[i] == U'\uFFFD') {
            return false;
        }
        colonBetween = colonBetween || (text[i] == U':' && i > 0 && i + 1 < text.size() &&
                                        isLeadCharacter(text[i - 1]) && isDigit(text[i + 1]));
    }
    return colonBetween;
}

}  // namespace trr
