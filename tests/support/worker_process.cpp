#include "tests/support/worker_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace trr::testing {
namespace {

std::string& workerPathStorage() {
    static std::string path;
    return path;
}

void makePipe(std::array<int, 2>& fds) {
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
}

/// The VmHWM line of a running process's status, in kilobytes; -1 when it cannot be read.
long peakResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace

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
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    makePipe(in);
    makePipe(out);
    makePipe(err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string& path = workerPath();
    std::array<char*, 2> argv{const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const auto started = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot start " + path);
    }
    // A worker that dies early must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    WorkerRun run;
    std::size_t written = 0;
    int inFd = in[1];
    bool inputWritten = input.empty();
    const auto closeInputWhenDue = [&] {
        if (inFd >= 0 && inputWritten && run.responseSeconds.size() >= awaitedResponses) {
            if (awaitedResponses > 0) {
                run.peakResidentKilobytes = peakResidentKilobytes(pid);
            }
            ::close(inFd);
            inFd = -1;
        }
    };
    if (input.empty() && awaitedResponses == 0) {
        ::close(inFd);
        inFd = -1;
    }
    bool outOpen = true;
    bool errOpen = true;
    std::array<char, 1U << 16U> chunk{};
    while (outOpen || errOpen) {
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        if (outOpen) {
            fds[count++] = pollfd{out[0], POLLIN, 0};
        }
        if (errOpen) {
            fds[count++] = pollfd{err[0], POLLIN, 0};
        }
        if (inFd >= 0 && !inputWritten) {
            fds[count++] = pollfd{inFd, POLLOUT, 0};
        }
        if (::poll(fds.data(), count, -1) < 0 && errno != EINTR) {
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == inFd) {
                const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                }
                if (n < 0 || written == input.size()) {
                    inputWritten = true;
                    closeInputWhenDue();
                }
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
            std::string& sink = fds[i].fd == out[0] ? run.standardOutput : run.standardError;
            if (n > 0) {
                if (fds[i].fd == out[0]) {
                    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - started;
                    run.responseSeconds.insert(
                        run.responseSeconds.end(),
                        static_cast<std::size_t>(std::count(chunk.data(), chunk.data() + n, '\n')), since.count());
                    closeInputWhenDue();
                }
                sink.append(chunk.data(), static_cast<std::size_t>(n));
            } else {
                (fds[i].fd == out[0] ? outOpen : errOpen) = false;
            }
        }
    }
    if (inFd >= 0) {
        ::close(inFd);
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> responseLines(const std::string& standardOutput) {
    std::vector<std::string> lines;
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
        lines.push_back(standardOutput.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace trr::testing
