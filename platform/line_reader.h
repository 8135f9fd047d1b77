#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace trr::platform {

/// Reads LF-framed lines from a file descriptor, blocking until a whole line (or the end of input) is there.
/// It buffers only what one read(2) returns, so a line that the host has written is answered without waiting
/// for more input.
class LineReader {
public:
    /// `maxKeptBytes`: a line longer than this is still consumed up to its LF, but only its first
    /// `maxKeptBytes + 1` bytes are kept, so that memory stays bounded and the caller still sees it as too long.
    LineReader(int fd, std::size_t maxKeptBytes);

    /// The next line without its terminator (LF, or CR LF), its bytes as read; or nullopt when the input has
    /// ended before any byte of a further line, or reading failed. Bytes that end the input without an LF
    /// form a last line of their own.
    std::optional<std::string> nextLine();

private:
    bool refill();

    int fd_;
    std::size_t maxKeptBytes_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace trr::platform
