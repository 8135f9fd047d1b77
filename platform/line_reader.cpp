#include "platform/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trr::platform {
namespace {

constexpr std::size_t kReadChunkBytes = 1U << 16U;

}  // namespace

LineReader::LineReader(int fd, std::size_t maxKeptBytes)
    : fd_(fd), maxKeptBytes_(maxKeptBytes), buffer_(kReadChunkBytes) {}

bool LineReader::refill() {
    if (ended_) {
        return false;
    }
    for (;;) {
        const ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
        if (count > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(count);
            return true;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        ended_ = true;  // end of input, or a failed read: both end the stream
        return false;
    }
}

std::optional<std::string> LineReader::nextLine() {
    std::string line;
    bool sawAnyByte = false;
    std::size_t lineBytes = 0;  // all bytes of the line so far, kept or not
    // One byte past the limit marks the line as too long; one more holds a CR that may turn out to be the
    // first half of a CR LF terminator, which is not part of the line.
    const std::size_t keepLimit = maxKeptBytes_ + 2;
    const auto finish = [&] {
        if (line.size() > maxKeptBytes_ + 1) {
            line.resize(maxKeptBytes_ + 1);
        }
        return std::move(line);
    };
    for (;;) {
        if (begin_ == end_ && !refill()) {
            if (!sawAnyByte) {
                return std::nullopt;
            }
            return finish();  // a last line without LF keeps any CR it ends with: it has no terminator
        }
        sawAnyByte = true;
        const char* start = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t take = lf != nullptr ? static_cast<std::size_t>(lf - start) : available;
        const std::size_t room = keepLimit - line.size();
        line.append(start, take < room ? take : room);
        lineBytes += take;
        if (lf != nullptr) {
            begin_ += take + 1;
            if (lineBytes == line.size() && !line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return finish();
        }
        begin_ = end_;
    }
}

}  // namespace trr::platform
