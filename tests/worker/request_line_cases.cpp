/*
 * Assembles request lines by plain string concatenation around the caller's base64 text, because a
 * JSON writer could not produce the malformed lines that half of the work needs. Two tables pair a
 * name with a line: one of lines to be refused, one of lines to be read as the plain request. Both
 * draw on the two sizing functions, which hit an exact byte count so that the tables can sit on
 * either side of the length limit. Nothing is parsed here and no state is kept, so a wrong line
 * shows up only in the tests that feed it to a reader.
 */
#include "tests/worker/request_line_cases.h"

#include <stdexcept>
#include <string_view>

namespace trr::testing {
namespace {

// `pngText` goes in raw, without JSON escaping. A caller who passes a backslash and an n therefore
// gets a JSON escape in the line, and only the decoded string holds the line break.
std::string requestWithPng(const std::string& pngText) { return "{\"png\":\"" + pngText + "\"}"; }

/// `base64` with `inserted` put in after its first group of four characters.
std::string withInsertion(const std::string& base64, const std::string& inserted) {
    // With "QUJD//+/QQ==" and a blank this gives "QUJD //+/QQ==". substr throws std::out_of_range
    // for a text of fewer than four characters.
    return base64.substr(0, 4) + inserted + base64.substr(4);
}

/// `base64` with its first character replaced by `letter`, which keeps its length a multiple of four.
std::string withFirstLetter(const std::string& base64, char letter) { return letter + base64.substr(1); }

}  // namespace

// The spaces stand between the closing quote of the value and the brace, where JSON allows blanks,
// so the line still ends in } and trimming its end would not shorten it.
std::string requestLineOfSize(const std::string& base64, std::size_t totalBytes) {
    std::string line = "{\"png\":\"" + base64 + "\"";
    // The 1 is the closing brace. The frame around the text takes 10 bytes, so a text of 12
    // characters needs `totalBytes` of at least 22.
    if (line.size() + 1 > totalBytes) {
        throw std::invalid_argument("request line cannot be that short");
    }
    // The test above keeps this unsigned subtraction from wrapping. For 12 characters and 30
    // bytes, the line holds 21 bytes here and gets 8 spaces, then the brace.
    line.append(totalBytes - line.size() - 1, ' ');
    line += '}';
    return line;
}

std::string requestLineWithNonAsciiFiller(const std::string& base64, std::size_t totalBytes) {
    std::string line = "{\"png\":\"" + base64 + "\",\"filler\":\"";
    const std::size_t closing = 2;  // "}
    if (line.size() + closing > totalBytes) {
        throw std::invalid_argument("request line cannot be that short");
    }
    // With 12 base64 characters the line holds 32 bytes here, so a total of 7,999,999 leaves
    // 7,999,965 for the filler: one x and 3,999,982 two-byte characters.
    const std::size_t fillerBytes = totalBytes - line.size() - closing;
    // An odd remainder is made up with one ASCII byte, since half a character would be invalid
    // UTF-8. The division in the loop below then drops that byte from its count.
    if (fillerBytes % 2 == 1) {
        line += 'x';
    }
    line.reserve(totalBytes);
    for (std::size_t i = 0; i < fillerBytes / 2; ++i) {
        line += "\xC3\xA9";  // é
    }
    line += "\"}";
    return line;
}

// The worker tests join these lines with LF and match the answers by position, so an entry must
// not hold a raw LF: it would split into two requests. Line breaks inside the png text are
// therefore written as JSON escapes.
std::vector<RequestLineCase> refusedRequestLines(const std::string& base64) {
    const std::string valid = requestWithPng(base64);
    // Several base64 cases keep the length a multiple of four, so that a length check alone cannot
    // refuse them: the four blanks, the swapped first letter, the two é of two bytes each and the
    // inserted "QQ==". The case with a number beyond 64 bits puts malformed numbers after it, so
    // that tolerance for the big number must not extend to them.
    return {
        // The size test: bytes of the line, not characters.
        {"8,000,000 bytes of an otherwise valid request", requestLineOfSize(base64, 8'000'000)},
        {"8,000,001 bytes of an otherwise valid request", requestLineOfSize(base64, 8'000'001)},
        {"8,000,000 bytes in far fewer characters", requestLineWithNonAsciiFiller(base64, 8'000'000)},
        // Not one JSON text.
        {"empty line", ""},
        {"blanks only", "  \t  "},
        {"not JSON", "png=" + base64},
        {"top-level array holding a valid request", "[" + valid + "]"},
        {"top-level string", "\"" + base64 + "\""},
        {"top-level number", "42"},
        {"top-level true", "true"},
        {"top-level false", "false"},
        {"top-level null", "null"},
        {"two objects", valid + valid},
        {"trailing garbage after the object", valid + "x"},
        {"unterminated object", "{\"png\":\"" + base64 + "\""},
        {"unterminated string", "{\"png\":\"" + base64 + "}"},
        // JSON extensions that a strict reader refuses.
        {"line comment", valid + " // picture"},
        {"block comment", "{/* picture */\"png\":\"" + base64 + "\"}"},
        {"trailing comma in the object", "{\"png\":\"" + base64 + "\",}"},
        {"trailing comma in an array beside png", "{\"png\":\"" + base64 + "\",\"a\":[1,2,]}"},
        {"NaN beside png", "{\"png\":\"" + base64 + "\",\"a\":NaN}"},
        {"Infinity beside png", "{\"png\":\"" + base64 + "\",\"a\":-Infinity}"},
        {"single-quoted key", "{'png':\"" + base64 + "\"}"},
        {"single-quoted value", "{\"png\":'" + base64 + "'}"},
        {"unquoted key", "{png:\"" + base64 + "\"}"},
        {"leading zero beside png", "{\"png\":\"" + base64 + "\",\"a\":01}"},
        {"hexadecimal number beside png", "{\"png\":\"" + base64 + "\",\"a\":0x1F}"},
        {"plus sign on a number beside png", "{\"png\":\"" + base64 + "\",\"a\":+1}"},
        {"malformed numbers beside one beyond 64 bits",
         "{\"png\":\"" + base64 + "\",\"a\":100000000000000000000000,\"b\":[1.,-,1e,.5,-01]}"},
        {"raw tab inside a string beside png", "{\"png\":\"" + base64 + "\",\"a\":\"x\ty\"}"},
        {"unknown escape beside png", "{\"png\":\"" + base64 + "\",\"a\":\"\\x41\"}"},
        // No top-level member named exactly "png".
        {"empty object", "{}"},
        {"member PNG", "{\"PNG\":\"" + base64 + "\"}"},
        {"member Png", "{\"Png\":\"" + base64 + "\"}"},
        {"member png with a trailing blank", "{\"png \":\"" + base64 + "\"}"},
        {"png only inside a nested object", "{\"picture\":" + valid + "}"},
        {"png only inside an array member", "{\"pictures\":[" + valid + "]}"},
        // A png value that is not a string.
        {"png null", "{\"png\":null}"},
        {"png number", "{\"png\":12}"},
        {"png true", "{\"png\":true}"},
        {"png false", "{\"png\":false}"},
        {"png object", "{\"png\":{\"png\":\"" + base64 + "\"}}"},
        {"png array", "{\"png\":[\"" + base64 + "\"]}"},
        // A png string that strict base64 refuses.
        {"empty png text", requestWithPng("")},
        {"line break written as \\n", requestWithPng(withInsertion(base64, "\\n"))},
        {"line breaks written as \\r\\n", requestWithPng(withInsertion(base64, "\\r\\n\\r\\n"))},
        {"blank", requestWithPng(withInsertion(base64, " "))},
        {"four blanks", requestWithPng(withInsertion(base64, "    "))},
        {"leading blank", requestWithPng(" " + base64)},
        {"tab written as \\t", requestWithPng(withInsertion(base64, "\\t"))},
        {"data-URL prefix", requestWithPng("data:image/png;base64," + base64)},
        {"URL-safe -", requestWithPng(withFirstLetter(base64, '-'))},
        {"URL-safe _", requestWithPng(withFirstLetter(base64, '_'))},
        {"non-ASCII letter", requestWithPng(withInsertion(base64, "\xC3\xA9\xC3\xA9"))},
        {"escaped NUL", requestWithPng(withInsertion(base64, "\\u0000"))},
        {"pad inside the text", requestWithPng(withInsertion(base64, "QQ=="))},
        {"padding cut short", requestWithPng(base64.substr(0, base64.size() - 1))},
    };
}

// `base64` must not be empty, because its first character is read below to build an escape.
std::vector<RequestLineCase> acceptedRequestLines(const std::string& base64) {
    std::string escapedSlashes;
    for (const char c : base64) {
        // "QUJD//+/QQ==" becomes "QUJD\/\/+\/QQ==". A text without a slash makes this case the
        // same as the plain one.
        escapedSlashes += c == '/' ? std::string("\\/") : std::string(1, c);
    }
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    // The cast keeps both indexes into the digits within 0 to 15; a negative char would give an
    // index far out of range.
    const auto first = static_cast<unsigned char>(base64[0]);
    const std::string unicodeEscaped =
        std::string("\\u00") + kHexDigits[first >> 4U] + kHexDigits[first & 0xFU] + base64.substr(1);
    // The members named PNG and the nested png carry numbers, so a reader that ignores case or
    // searches nested objects picks up a value that is no string. The lines of 7,999,999 bytes are
    // the counterparts of the refused ones of 8,000,000.
    return {
        {"plain", requestWithPng(base64)},
        {"JSON blanks around and inside", " \t{ \"png\" :\t\"" + base64 + "\" }\r \t"},
        {"slashes written as \\/", requestWithPng(escapedSlashes)},
        {"first letter as a \\u escape", requestWithPng(unicodeEscaped)},
        {"key written as p\\u006eg", "{\"p\\u006eg\":\"" + base64 + "\"}"},
        {"other members of every kind", "{\"PNG\":1,\"a\":null,\"b\":[true,false,{\"png\":7}],\"png\":\"" + base64 +
                                            "\",\"c\":{\"d\":\"\\u00e9\\ud83d\\ude00\"},\"e\":-0.5e-3}"},
        {"integer member beyond 64 bits", "{\"png\":\"" + base64 + "\",\"t\":100000000000000000000000}"},
        {"negative integer member beyond 64 bits", "{\"t\":-92233720368547758090,\"png\":\"" + base64 + "\"}"},
        {"numbers beyond the range of a double", "{\"png\":\"" + base64 + "\",\"t\":[1e400,-2E+999,1.5e-999]}"},
        {"raw non-ASCII member", "{\"名前\":\"時刻 12:34\",\"png\":\"" + base64 + "\"}"},
        {"7,999,999 bytes", requestLineOfSize(base64, 7'999'999)},
        {"7,999,999 bytes in far fewer characters", requestLineWithNonAsciiFiller(base64, 7'999'999)},
    };
}

}  // namespace trr::testing
