#pragma once

#include <exception>

namespace trr {

/// The one failure kind inside a request. Raised by recognizeText and by request decoding, caught by
/// handleRequestLine alone and discarded unread, so it deliberately carries no message.
class RequestFailure : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "request failed"; }
};

}  // namespace trr
