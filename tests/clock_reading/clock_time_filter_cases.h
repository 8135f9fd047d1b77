#pragma once

// The readings that the clock-time filter is judged on, shared by its own test and the cross-check against a
// regular-expression engine.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace trr::testing {

inline std::string utf8(std::u32string_view codePoints) { return platform::encodeUtf8(codePoints); }

/// A printable form of a text for failure messages: ASCII as is, everything else as <U+XXXX>.
inline std::string describe(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::array<char, 16> hex{};
            std::snprintf(hex.data(), hex.size(), "<U+%04X>", static_cast<unsigned>(c));
            out += hex.data();
        }
    }
    return "\"" + out + "\"";
}

struct FilterCase {
    std::u32string reading;
    bool accepted;        ///< whether it has the clock-time form once trimmed (hasClockTimeForm)
    std::u32string text;  ///< the candidate's text when accepted
    bool holdsColon;      ///< whether, trimmed, it holds the form's relaxation (holdsColonBetweenDigits)
};

// Every reading is run through the filter with confidence 0.75; the outcome and the candidate's text must be
// exactly as listed. The form and its relaxation are judged on the reading trimmed as the filter trims it.
inline const std::vector<FilterCase> kFilterCases = {
    // The forms, the shortest and the longest among them.
    {U"12:34", true, U"12:34", true},
    {U"0:00", true, U"0:00", true},
    {U"\u2212123:45.678", true, U"\u2212123:45.678", true},
    {U"123:45", true, U"123:45", true},
    {U"1234:56", false, {}, true},
    {U":12", false, {}, false},
    {U"12:3", false, {}, true},
    {U"12:345", false, {}, true},
    // The values of the digits are not tested.
    {U"0:99", true, U"0:99", true},
    {U"999:99.999", true, U"999:99.999", true},
    // Fractions: the separator stays what it was.
    {U"12:34.5", true, U"12:34.5", true},
    {U"12:34,5", true, U"12:34,5", true},
    {U"12:34.567", true, U"12:34.567", true},
    {U"12:34.5678", false, {}, true},
    {U"12:34.", false, {}, true},
    {U"12:34,", false, {}, true},
    // Signs: only hyphen-minus, minus sign and en dash, once, right before the lead group.
    {U"-1:02", true, U"-1:02", true},
    {U"\u22121:02", true, U"\u22121:02", true},
    {U"\u20131:02", true, U"\u20131:02", true},
    {U"\u20141:02", false, {}, true},
    {U"\u20101:02", false, {}, true},
    {U"+1:02", false, {}, true},
    {U"--1:02", false, {}, true},
    {U"- 1:02", false, {}, false},
    {U"-:02", false, {}, false},
    // The letter O, plain or fullwidth, counts in the lead group only, and stays a letter.
    {U"O:00", true, U"O:00", true},
    {U"1O:05", true, U"1O:05", true},
    {U"0O:00", true, U"0O:00", true},
    {U"OOO:00", true, U"OOO:00", true},
    {U"\uFF2F\uFF2F:00", true, U"\uFF2F\uFF2F:00", true},
    {U"o1:00", false, {}, true},
    {U"\uFF4F1:00", false, {}, true},
    {U"1:O5", false, {}, false},
    {U"12:3O", false, {}, true},
    {U"12:34.O", false, {}, true},
    // Only ASCII digits are digits, and only U+003A is the colon.
    {U"\uFF11\uFF12:34", false, {}, false},
    {U"\u0663:45", false, {}, false},
    {U"12\uFF1A34", false, {}, false},
    {U"12.34", false, {}, false},
    {U"12;34", false, {}, false},
    {U"12:34:56", false, {}, true},
    {U"1:23:45", false, {}, true},
    // A fraction mark lost: two digits after the colon, then more digits.
    {U"4:1178", false, {}, true},
    {U"\u201310:39,12", true, U"\u201310:39,12", true},
    // An unknown glyph (the recognizer's U+FFFD) after a blank.
    {U"12:34 \uFFFD", false, {}, false},
    {U"\uFFFD12:34", false, {}, false},
    // The whole text must match; no time is cut out of a longer text.
    {U"12:34 PM", false, {}, false},
    {U"Time 12:34", false, {}, false},
    {U"12 :34", false, {}, false},
    {U"12: 34", false, {}, false},
    // Blanks and newlines at the ends are trimmed; the text is the trimmed one.
    {U"  12:34  ", true, U"12:34", true},
    {U"\t12:34\n", true, U"12:34", true},
    {U"\r\n12:34\r\n", true, U"12:34", true},
    {U"\u00A012:34\u3000", true, U"12:34", true},
    {U"\u1680\u205F12:34\u202F\u2029", true, U"12:34", true},
    {U"12:34\u0085", true, U"12:34", true},
    {U" \u2212 1:02 ", false, {}, false},
    {U"12:34\n56:78", false, {}, true},
    {U"\u001C12:34", false, {}, true},
    {U"\uFEFF12:34", false, {}, true},
    // Code points, not graphemes: a combining mark is a character of its own, so is one beyond the BMP.
    {U"1\u0301:23", false, {}, false},
    {U"12:34\U0001F552", false, {}, true},
    {U"", false, {}, false},
    {U"  \n \n", false, {}, false},
};

}  // namespace trr::testing
