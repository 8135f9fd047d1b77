/*
 * Runs a child process and talks to it over two pipes, with a memory file collecting its standard
 * error. The constructor spawns it, send and receiveLine then carry the exchange, and bytes read
 * past a line's end wait in pending_ for the next call. finish closes the input, drains the output
 * and reaps the child, setting reaped_ so that the destructor does not wait for it again.
 */
#include "tests/worker/worker_session.h"

#include <fcntl.h>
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

extern char** environ;

namespace trr::testing {
namespace {

int exitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

WorkerSession::WorkerSession(const std::string& workerPath) {
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    // Close-on-exec keeps the parent's pipe ends out of the worker. If it inherited the write end
    // of its own input, closing input_ would never give it end of file. The dup2 copies made below
    // do not carry the flag.
    if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    errorFile_ = ::memfd_create("worker-stderr", MFD_CLOEXEC);
    if (errorFile_ < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorFile_, STDERR_FILENO);
    std::array<char*, 2> argv{const_cast<char*>(workerPath.c_str()), nullptr};
    const int spawned = ::posix_spawn(&pid_, workerPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (spawned != 0) {
        ::close(input_);
        ::close(output_);
        ::close(errorFile_);
        throw std::runtime_error("cannot start " + workerPath);
    }
    std::signal(SIGPIPE, SIG_IGN);  // a worker that dies must fail the caller, not kill it
}

WorkerSession::~WorkerSession() {
    if (input_ >= 0) {
        ::close(input_);
    }
    if (output_ >= 0) {
        ::close(output_);
    }
    if (!reaped_) {
        int status = 0;
        // WNOHANG returns 0 while the worker still runs, so this waits at most 100 times 50 ms,
        // about 5 seconds.
        for (int attempt = 0; attempt < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // If the loop already reaped the worker, this call returns -1 rather than 0, and nothing
        // is killed.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    ::close(errorFile_);
}

void WorkerSession::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(input_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error("the worker no longer reads its input");
        }
        // A write may take only part of the data: if 4096 of 10000 bytes go out, the remaining
        // 5904 are tried next.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string WorkerSession::receiveLine(std::chrono::milliseconds timeout) {
    // Fixed once, so that partial reads and interrupted polls do not extend the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 1U << 16U> chunk{};
    for (;;) {
        const std::size_t lf = pending_.find('\n');
        // Buffered lines are served before any polling: with "a\nb" pending, this returns "a" and
        // keeps "b" for the next call.
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{output_, POLLIN, 0};
        // Clamped to zero because a negative timeout would make poll wait forever.
        const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            throw std::runtime_error("no response line in time");
        }
        const ssize_t n = ::read(output_, chunk.data(), chunk.size());
        if (n <= 0) {
            throw std::runtime_error("the worker closed its output");
        }
        pending_.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

WorkerSession::Ending WorkerSession::finish() {
    ::close(input_);
    input_ = -1;
    Ending ending;
    // Output that was received but not yet handed out as a line comes first.
    ending.remainingOutput = std::move(pending_);
    std::array<char, 1U << 16U> chunk{};
    // Draining must precede waitpid: a worker blocked on a full output pipe would never exit.
    for (;;) {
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

std::string WorkerSession::standardError() const {
    std::string text;
    std::array<char, 4096> chunk{};
    off_t offset = 0;
    for (;;) {
        // pread leaves the file offset alone. The worker's standard error shares that offset, so a
        // plain read would move the place where it writes next.
        const ssize_t n = ::pread(errorFile_, chunk.data(), chunk.size(), offset);
        if (n <= 0) {
            return text;
        }
        text.append(chunk.data(), static_cast<std::size_t>(n));
        offset += n;
    }
}

long WorkerSession::residentKibibytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kibibytes = 0;
            status >> kibibytes;
            return kibibytes;
        }
        // Drops the rest of the line, so that the next word read is again a key.
        status.ignore(1 << 20, '\n');
    }
    throw std::runtime_error("no VmRSS for the worker");
}

}  // namespace trr::testing
