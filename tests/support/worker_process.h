#pragma once

// Runs the built worker as a host does: a child process fed through a pipe, its output collected.

#include "tests/support/request_text.h"

#include <string>
#include <vector>

namespace trr::testing {

struct WorkerRun {
    std::string standardOutput;
    std::string standardError;
    int exitStatus = -1;  ///< the exit code, or -1 when the worker was killed by a signal
};

/// The path of the worker binary under test, taken from the test's command line (see workerPathFromArgs).
const std::string& workerPath();

/// Reads the worker path from `--worker=PATH` among the arguments; the tests' main calls it.
void setWorkerPathFromArgs(int argc, char** argv);

/// Starts the worker, writes all of `input` to its standard input, closes it, and collects everything the
/// worker writes until it exits. Writing and reading are interleaved, so large inputs cannot deadlock.
WorkerRun runWorkerProcess(const std::string& input);

/// Splits the worker's output into its response lines (each without its LF). Fails the test when the
/// output does not end with an LF.
std::vector<std::string> responseLines(const std::string& standardOutput);

/// The response line that every failed request gets.
inline const std::string kFailureResponse = "{\"candidates\":[],\"error\":\"无法读取所选时间区域\"}";

}  // namespace trr::testing
