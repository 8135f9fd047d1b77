#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/memory_budget.h"

namespace trr::platform {
namespace {

/// The number that a control-group limit file holds; 0 when the file is absent or says "max".
std::uint64_t readLimitFile(const char* path) {
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
        return 0;
    }
    std::array<char, 64> text{};
    const bool read = std::fgets(text.data(), static_cast<int>(text.size()), file) != nullptr;
    (void)std::fclose(file);  // read-only: nothing is lost if closing fails
    if (!read || text[0] < '0' || text[0] > '9') {
        return 0;
    }
    return std::strtoull(text.data(), nullptr, 10);
}

void lowerTo(std::uint64_t& limit, std::uint64_t candidate) {
    if (candidate != 0) {
        limit = std::min(limit, candidate);
    }
}

void lowerToResourceLimit(std::uint64_t& limit, int resource) {
    rlimit value{};
    if (::getrlimit(resource, &value) == 0 && value.rlim_cur != RLIM_INFINITY) {
        lowerTo(limit, static_cast<std::uint64_t>(value.rlim_cur));
    }
}

}  // namespace

std::uint64_t usableMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    std::uint64_t limit = UINT64_MAX;
    if (pages > 0 && pageSize > 0) {
        limit = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
    // Inside a container the control group's view is mounted at its root: version 2, then version 1.
    lowerTo(limit, readLimitFile("/sys/fs/cgroup/memory.max"));
    lowerTo(limit, readLimitFile("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    lowerToResourceLimit(limit, RLIMIT_AS);
    lowerToResourceLimit(limit, RLIMIT_DATA);
    return limit == UINT64_MAX ? (1ULL << 32U) : limit;
}

}  // namespace trr::platform
