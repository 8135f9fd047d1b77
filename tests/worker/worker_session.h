#pragma once

// A long-lived worker process driven one request at a time, as the host drives it: it stays running between
// requests, and each response must arrive while the input is still open. Free of any test framework, so that
// the benchmarks can use it too.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace trr::testing {

class WorkerSession {
public:
    /// Starts the worker at `workerPath` with its standard input and output on pipes and its standard error
    /// in an anonymous file. Throws std::runtime_error when it cannot be started.
    explicit WorkerSession(const std::string& workerPath);
    /// Closes the worker's input and reaps it; a worker still running after a few seconds is killed.
    ~WorkerSession();
    WorkerSession(const WorkerSession&) = delete;
    WorkerSession& operator=(const WorkerSession&) = delete;

    /// Writes all of `bytes` to the worker's standard input.
    void send(std::string_view bytes);

    /// The next response line without its LF. Throws std::runtime_error when none has arrived within
    /// `timeout` or the worker has closed its output.
    std::string receiveLine(std::chrono::milliseconds timeout = std::chrono::seconds(120));

    struct Ending {
        std::string remainingOutput;  ///< what the worker wrote after its input was closed
        int exitStatus = -1;          ///< the exit code, or -1 when the worker was killed by a signal
    };
    /// Closes the worker's input, reads its output to the end and waits for it to exit.
    Ending finish();

    /// Everything the worker has written to its standard error so far.
    [[nodiscard]] std::string standardError() const;

    /// The worker's resident memory in KiB (VmRSS), read from /proc. Throws when it cannot be read.
    [[nodiscard]] long residentKibibytes() const;

    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errorFile_ = -1;
    bool reaped_ = false;
    int exitStatus_ = -1;
    std::string pending_;  // bytes after the last LF handed out
};

}  // namespace trr::testing
