#pragma once

// The built worker as a host runs it: a child process with its standard input and output on pipes and its
// standard error in an anonymous file, for the tests and the benchmarks that drive it.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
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

/// Starts the worker at workerPath(), writes all of `input` to its standard input, closes it, and collects
/// everything the worker writes until it exits. Writing and reading are interleaved, so large inputs cannot
/// deadlock. With `awaitedResponses`, standard input stays open until that many response lines have come,
/// and the worker's peak resident memory (VmHWM) is read then, while it still runs.
WorkerRun runWorkerProcess(const std::string& input, std::size_t awaitedResponses = 0);

class WorkerProcess {
public:
    /// Starts the worker at `path`. Throws std::runtime_error when it cannot be started. From then on a
    /// worker that dies no longer kills its host with SIGPIPE: writing fails instead.
    explicit WorkerProcess(const std::string& path);
    /// Closes the worker's input and output and reaps it; a worker still running after five seconds is killed.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    WorkerProcess(WorkerProcess&&) = delete;
    WorkerProcess& operator=(WorkerProcess&&) = delete;

    /// Writes all of `bytes` to the worker's standard input; false when the worker no longer reads it.
    [[nodiscard]] bool write(std::string_view bytes);
    /// As write, but throws std::runtime_error when the worker no longer reads.
    void send(std::string_view bytes);
    /// Closes the worker's standard input, as a host does at its end; writing may go on in another thread
    /// until then, while this one reads.
    void closeInput();

    /// The next response line without its LF; nullopt when the worker has closed its output first (what it
    /// wrote after its last LF stays in unterminatedOutput). Throws std::runtime_error when no line has come
    /// within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::hours(24));
    /// As readLine, but throws std::runtime_error when the worker has closed its output.
    std::string receiveLine(std::chrono::milliseconds timeout = std::chrono::seconds(120));
    /// What the worker wrote after the last LF that readLine handed out.
    [[nodiscard]] const std::string& unterminatedOutput() const { return pending_; }

    struct Ending {
        std::string remainingOutput;  ///< what the worker wrote after the lines read so far
        int exitStatus = -1;          ///< the exit code, or -1 when the worker was killed by a signal
    };
    /// Closes the worker's input, reads its output to the end and waits for it to exit.
    Ending finish();

    /// Everything the worker has written to its standard error so far.
    [[nodiscard]] std::string standardError() const;
    /// A field of the worker's /proc status in KiB, such as "VmRSS" or "VmHWM"; -1 when it cannot be read.
    [[nodiscard]] long statusKibibytes(std::string_view field) const;
    /// The seconds from the worker's start to now.
    [[nodiscard]] double secondsSinceStart() const;

private:
    friend WorkerRun runWorkerProcess(const std::string& input, std::size_t awaitedResponses);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errorFile_ = -1;
    bool reaped_ = false;
    std::chrono::steady_clock::time_point started_;
    std::string pending_;  // bytes after the last LF handed out
};

/// The path of the worker binary under test, taken from the test's command line (see setWorkerPathFromArgs).
const std::string& workerPath();

/// Reads the worker path from `--worker=PATH` among the arguments; the tests' main calls it.
void setWorkerPathFromArgs(int argc, char** argv);

/// Splits the worker's output into its response lines (each without its LF). Fails the test when the
/// output does not end with an LF.
std::vector<std::string> responseLines(const std::string& standardOutput);

}  // namespace trr::testing
