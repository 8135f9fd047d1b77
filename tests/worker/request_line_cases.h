#pragma once

// Request lines that differ from a valid request in one way only, shared by the tests of the decoder and of
// the built worker. Each is built around a given base64 text, so that the same table can carry a stand-in
// text (decoder tests) or a real picture (worker tests).

#include <cstddef>
#include <string>
#include <vector>

namespace trr::testing {

struct RequestLineCase {
    std::string name;  ///< what the line shows
    std::string line;  ///< the request line, without its terminator
};

/// Lines that must be refused although `base64` itself is valid padded base64 of 8 or more characters that ends
/// in a pad.
std::vector<RequestLineCase> refusedRequestLines(const std::string& base64);

/// Lines that must be read exactly like {"png":"<base64>"}.
std::vector<RequestLineCase> acceptedRequestLines(const std::string& base64);

/// {"png":"<base64>"} followed by spaces up to exactly `totalBytes` bytes.
std::string requestLineOfSize(const std::string& base64, std::size_t totalBytes);

/// {"png":"<base64>","filler":"é…"} of exactly `totalBytes` bytes, most of them in two-byte characters, so
/// that it has far fewer characters than bytes.
std::string requestLineWithNonAsciiFiller(const std::string& base64, std::size_t totalBytes);

}  // namespace trr::testing
