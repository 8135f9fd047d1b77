/*
 * Turns raw picture bytes into a one-member JSON request line by way of padded base64, and reads
 * whole files as byte strings that can be passed in.
 */
#include "tests/support/request_text.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trr::testing {

std::string encodeBase64(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep a byte of 0x80 or more from being sign-extended over its neighbours'
        // bits.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16U) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8U) | static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[(v >> 18U) & 63U];
        text += kAlphabet[(v >> 12U) & 63U];
        text += kAlphabet[(v >> 6U) & 63U];
        text += kAlphabet[v & 63U];
    }
    if (i + 1 == bytes.size()) {
        // One byte left: 'M' (0x4D) gives the sextets 19 and 16, so "TQ==".
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16U;
        text += kAlphabet[(v >> 18U) & 63U];
        text += kAlphabet[(v >> 12U) & 63U];
        text += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16U) | (static_cast<unsigned char>(bytes[i + 1]) << 8U);
        text += kAlphabet[(v >> 18U) & 63U];
        text += kAlphabet[(v >> 12U) & 63U];
        text += kAlphabet[(v >> 6U) & 63U];
        text += '=';
    }
    return text;
}

std::string requestLineFor(const std::string& pictureBytes) {
    // Base64 has no quote, backslash or control character, so the text needs no JSON escaping.
    return "{\"png\":\"" + encodeBase64(pictureBytes) + "\"}";
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace trr::testing
