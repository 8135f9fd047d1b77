#pragma once

// Runs the built worker as a host does: a child process fed through a pipe, its output collected.

#include <string>
#include <vector>

#include "tests/support/request_text.h"

namespace trr::testing {

struct WorkerRun {
    std::string standardOutput;
    std::string standardError;
    int exitStatus = -1;                  ///< the exit code, or -1 when the worker was killed by a signal
    std::vector<double> responseSeconds;  ///< for each LF the worker wrote, the seconds since it was started
    long peakResidentKilobytes = -1;      ///< its VmHWM after the awaited responses; -1 when not read
};

/// The path of the worker binary under test, taken from the test's command line (see workerPathFromArgs).
const std::string& workerPath();

/// Reads the worker path from `--worker=PATH` among the arguments; the tests' main calls it.
void setWorkerPathFromArgs(int argc, char** argv);

/// Starts the worker, writes all of `input` to its standard input, closes it, and collects everything the
/// worker writes until it exits. Writing and reading are interleaved, so large inputs cannot deadlock.
/// With `awaitedResponses`, standard input stays open until that many response lines have come, and the
/// worker's peak resident memory (VmHWM in /proc) is read then, while it still runs.
WorkerRun runWorkerProcess(const std::string& input, std::size_t awaitedResponses = 0);

/// Splits the worker's output into its response lines (each without its LF). Fails the test when the
/// output does not end with an LF.
std::vector<std::string> responseLines(const std::string& standardOutput);

/// The response line that every failed request gets.
inline const std::string kFailureResponse = "{\"candidates\":[],\"error\":\"无法读取所选时间区域\"}";

}  // namespace trr::testing
