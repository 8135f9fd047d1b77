#pragma once

// What every fuzz target needs: sanitizer reports that reach the terminal even while the picture decoder
// points standard error at /dev/null.

namespace trr::fuzzing {

/// Sends sanitizer reports to a duplicate of the standard error the target started with. Call once, from
/// LLVMFuzzerInitialize.
void keepSanitizerReportsVisible();

}  // namespace trr::fuzzing
