/*
 * Keeps a duplicate of descriptor 2 from construction to destruction; a savedFd_ of -1 means
 * nothing was redirected, so nothing is restored.
 */
#include "platform/stderr_silencer.h"

#include <fcntl.h>
#include <unistd.h>

namespace trr::platform {

StderrSilencer::StderrSilencer() {
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        return;
    }
    // Asking for 3 or higher keeps the duplicate off a standard descriptor that happens to be
    // closed.
    savedFd_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (savedFd_ >= 0 && ::dup2(devNull, STDERR_FILENO) < 0) {
        ::close(savedFd_);
        savedFd_ = -1;
    }
    ::close(devNull);
}

StderrSilencer::~StderrSilencer() {
    if (savedFd_ >= 0) {
        ::dup2(savedFd_, STDERR_FILENO);
        ::close(savedFd_);
    }
}

}  // namespace trr::platform
