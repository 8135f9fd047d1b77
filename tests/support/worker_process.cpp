/*
 * Runs a worker as a child process and talks to it over two pipes, while its standard error
 * collects in a memory file that can be read at any time. Output passes through one buffer, from
 * which lines are handed out and whose rest goes to the final ending. Closing the input tells the
 * worker that no more requests come; its output is then drained before it is waited for. The
 * one-shot run does all this in a single poll loop, and the step-by-step methods leave the order
 * to the caller.
 */
#include "tests/support/worker_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program; passing it on gives the worker the environment of
// its host.
extern char** environ;

namespace trr::testing {
namespace {

std::string& workerPathStorage() {
    static std::string path;
    return path;
}

int exitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Setting the descriptor to -1 lets closeInput, finish and the destructor all close the same one:
// a second close could otherwise hit an unrelated file that was given the same number.
void closeOnce(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

WorkerProcess::WorkerProcess(const std::string& path) {
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    // Close-on-exec keeps the parent's pipe ends out of the worker, which would never see the end
    // of its input if it held the writing end itself. The copies made by dup2 below don't inherit
    // the flag, so the three standard streams survive the exec.
    if (::pipe2(in.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    if (::pipe2(out.data(), O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe2 failed");
    }
    errorFile_ = ::memfd_create("worker-stderr", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorFile_, STDERR_FILENO);
    std::array<char*, 2> argv{const_cast<char*>(path.c_str()), nullptr};
    // Taken before the spawn, so that measured times include the worker's start-up.
    started_ = std::chrono::steady_clock::now();
    const int spawned =
        errorFile_ < 0 ? -1 : ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Only the parent's own ends are left open here. Had it kept the worker's output end, reads
    // would never report the end of the output after the worker exits.
    input_ = in[1];
    output_ = out[0];
    // posix_spawn returns an error number instead of setting errno, hence the test for any nonzero
    // value. The descriptors are closed by hand because the destructor doesn't run when a
    // constructor throws.
    if (spawned != 0) {
        closeOnce(input_);
        closeOnce(output_);
        closeOnce(errorFile_);
        throw std::runtime_error("cannot start " + path);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

WorkerProcess::~WorkerProcess() {
    closeOnce(input_);
    closeOnce(output_);
    if (!reaped_) {
        int status = 0;
        // Up to 100 waits of 50 ms make the five seconds. Once a wait here reaps the worker, the
        // check after the loop returns -1 rather than 0, so no signal goes to a pid that is no
        // longer ours.
        for (int attempt = 0; attempt < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    closeOnce(errorFile_);
}

bool WorkerProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A pipe may take only part of the bytes, so the loop goes on with the rest. SIGPIPE is
        // ignored since the constructor, so a worker that has gone shows up as a failed write.
        const ssize_t n = ::write(input_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void WorkerProcess::send(std::string_view bytes) {
    if (!write(bytes)) {
        throw std::runtime_error("the worker no longer reads its input");
    }
}

void WorkerProcess::closeInput() { closeOnce(input_); }

std::optional<std::string> WorkerProcess::readLine(std::chrono::milliseconds timeout) {
    // Fixed once, so that output trickling in without an LF doesn't extend the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 1U << 16U> chunk{};
    for (;;) {
        // The buffer comes first, as one read may bring several lines: after "a\nb\nc" two calls
        // return "a" and "b" without reading, and "c" stays pending.
        const std::size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{output_, POLLIN, 0};
        // A negative timeout would make poll wait forever, so a passed deadline becomes 0, which
        // still picks up output that is already there.
        const int ready = ::poll(&fd, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 1LL << 30)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            throw std::runtime_error("no response line in time");
        }
        const ssize_t n = ::read(output_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        pending_.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

std::string WorkerProcess::receiveLine(std::chrono::milliseconds timeout) {
    std::optional<std::string> line = readLine(timeout);
    if (!line) {
        throw std::runtime_error("the worker closed its output");
    }
    return std::move(*line);
}

WorkerProcess::Ending WorkerProcess::finish() {
    closeInput();
    Ending ending;
    ending.remainingOutput = std::move(pending_);
    pending_.clear();
    std::array<char, 1U << 16U> chunk{};
    for (;;) {
        // The output is read to its end before the wait, since a worker blocked on a full pipe
        // would never exit.
        const ssize_t n = ::read(output_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        ending.remainingOutput.append(chunk.data(), static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    ending.exitStatus = exitStatusOf(status);
    return ending;
}

std::string WorkerProcess::standardError() const {
    std::string text;
    std::array<char, 4096> chunk{};
    off_t offset = 0;
    for (;;) {
        // The worker's standard error shares its file offset with this descriptor; pread leaves
        // that offset alone, where a plain read would move the place of the worker's next write.
        const ssize_t n = ::pread(errorFile_, chunk.data(), chunk.size(), offset);
        if (n <= 0) {
            return text;
        }
        text.append(chunk.data(), static_cast<std::size_t>(n));
        offset += n;
    }
}

long WorkerProcess::statusKibibytes(std::string_view field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    // With the colon the key matches a whole field name only. stol then skips the blanks and stops
    // before the unit, so "VmHWM:  1234 kB" gives 1234.
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return -1;
}

double WorkerProcess::secondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

const std::string& workerPath() {
    if (workerPathStorage().empty()) {
        throw std::runtime_error("no --worker=PATH given");
    }
    return workerPathStorage();
}

void setWorkerPathFromArgs(int argc, char** argv) {
    const std::string prefix = "--worker=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(prefix, 0) == 0) {
            workerPathStorage() = argument.substr(prefix.size());
        }
    }
}

WorkerRun runWorkerProcess(const std::string& input, std::size_t awaitedResponses) {
    WorkerProcess worker(workerPath());
    WorkerRun run;
    std::size_t written = 0;
    bool inputWritten = input.empty();
    // Called after writing and after reading, as either condition may be met last. The peak is
    // read before the close because the worker may exit after it, and its memory fields vanish
    // from /proc then.
    const auto closeInputWhenDue = [&] {
        if (worker.input_ >= 0 && inputWritten && run.responseSeconds.size() >= awaitedResponses) {
            if (awaitedResponses > 0) {
                run.peakResidentKilobytes = worker.statusKibibytes("VmHWM");
            }
            worker.closeInput();
        }
    };
    if (input.empty() && awaitedResponses == 0) {
        worker.closeInput();
    }
    std::array<char, 1U << 16U> chunk{};
    for (bool outputOpen = true; outputOpen;) {
        std::array<pollfd, 2> fds{pollfd{worker.output_, POLLIN, 0}, pollfd{worker.input_, POLLOUT, 0}};
        // The input stands second so that a count of 1 leaves it out once all is written; a
        // writable pipe would otherwise wake poll again and again.
        const nfds_t count = worker.input_ >= 0 && !inputWritten ? 2 : 1;
        if (::poll(fds.data(), count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (count == 2 && fds[1].revents != 0) {
            const ssize_t n = ::write(worker.input_, input.data() + written, input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            // A failed write also ends the writing, and the worker's output is still collected.
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) {
                inputWritten = true;
                closeInputWhenDue();
            }
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(worker.output_, chunk.data(), chunk.size());
            if (n > 0) {
                // Lines that arrive in one chunk share one time: "x\ny\n" adds two equal entries.
                run.responseSeconds.insert(run.responseSeconds.end(),
                                           static_cast<std::size_t>(std::count(chunk.data(), chunk.data() + n, '\n')),
                                           worker.secondsSinceStart());
                run.standardOutput.append(chunk.data(), static_cast<std::size_t>(n));
                closeInputWhenDue();
            } else if (n == 0 || errno != EINTR) {
                outputOpen = false;
            }
        }
    }
    const WorkerProcess::Ending ending = worker.finish();
    run.standardOutput += ending.remainingOutput;
    run.exitStatus = ending.exitStatus;
    run.standardError = worker.standardError();
    return run;
}

std::vector<std::string> responseLines(const std::string& standardOutput) {
    std::vector<std::string> lines;
    // Must precede the check below, as back() needs a non-empty string.
    if (standardOutput.empty()) {
        return lines;
    }
    EXPECT_EQ(standardOutput.back(), '\n') << "output does not end with LF";
    std::size_t start = 0;
    while (start < standardOutput.size()) {
        std::size_t end = standardOutput.find('\n', start);
        if (end == std::string::npos) {
            end = standardOutput.size();
        }
        // Empty lines are kept, and so is a tail without LF: "a\n\nb" gives "a", "" and "b", with
        // the test already marked as failed.
        lines.push_back(standardOutput.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace trr::testing
