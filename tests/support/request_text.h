#pragma once

// Building request lines the way a host does, for the tests and the benchmarks that drive the built worker.

#include <string>

namespace trr::testing {

/// Standard padded base64 of `bytes`.
std::string encodeBase64(const std::string& bytes);

/// A request line carrying `pictureBytes` in base64, without its LF.
std::string requestLineFor(const std::string& pictureBytes);

/// The whole content of a file, in binary. Throws std::runtime_error when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace trr::testing
