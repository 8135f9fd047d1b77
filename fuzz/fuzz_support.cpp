/*
 * Duplicates standard error to a descriptor numbered 3 or higher for the sanitizer runtime; a
 * failed duplication leaves its setting unchanged.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>

namespace trr::fuzzing {

void keepSanitizerReportsVisible() {
    const int reportFd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reportFd >= 0) {
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(reportFd)));
    }
}

}  // namespace trr::fuzzing
