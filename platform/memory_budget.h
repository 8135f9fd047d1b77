#pragma once

#include <cstdint>

namespace trr::platform {

/// The memory, in bytes, that this process can use on this machine: the smallest of the physical memory,
/// the control group's memory limit and the process's address-space and data-segment limits. Read afresh
/// at each call, so it follows the machine the worker runs on; never zero.
std::uint64_t usableMemoryBytes();

}  // namespace trr::platform
