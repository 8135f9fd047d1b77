// Latency and memory of the worker as a host sees them: it starts the built worker, sends requests one at a
// time through its standard input and waits for each response line.
//
// For each picture it prints the cold start (process start to first response, over a few fresh processes),
// the warm round trip per request (median and 95th percentile, after the first request) and the child's peak
// resident memory (VmHWM) after all of them.
//
// Usage: trr_latency_bench [--worker=PATH] [--requests=N] [PICTURE...]
// Without arguments it runs the built worker over the pictures in bench/latency/pictures.

#include "tests/support/request_text.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

/// The worker as a child process, talked to one line at a time.
class Worker {
public:
    explicit Worker(const std::string& path) {
        std::array<int, 2> in{};
        std::array<int, 2> out{};
        std::array<int, 2> err{};
        if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0 ||
            ::pipe2(err.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::array<char*, 2> argv{const_cast<char*>(path.c_str()), nullptr};
        const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (spawned != 0) {
            throw std::runtime_error("cannot start " + path);
        }
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
        // The worker must not write standard error; whatever it does write is counted, not waited for.
        ::fcntl(errors_, F_SETFL, O_NONBLOCK);
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    ~Worker() {
        if (input_ >= 0) {
            finish();
        }
    }

    /// Sends one request line and returns the response line, both without LF.
    std::string roundTrip(const std::string& requestLine) {
        const std::string line = requestLine + "\n";
        for (std::size_t written = 0; written < line.size();) {
            const ssize_t n = ::write(input_, line.data() + written, line.size() - written);
            if (n <= 0) {
                throw std::runtime_error("the worker stopped reading");
            }
            written += static_cast<std::size_t>(n);
        }
        std::array<char, 4096> chunk{};
        while (pending_.find('\n') == std::string::npos) {
            const ssize_t n = ::read(output_, chunk.data(), chunk.size());
            if (n <= 0) {
                throw std::runtime_error("the worker ended without answering");
            }
            pending_.append(chunk.data(), static_cast<std::size_t>(n));
        }
        const std::size_t end = pending_.find('\n');
        std::string response = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return response;
    }

    /// A field of the child's /proc status in kB, such as "VmHWM" or "VmRSS"; -1 when it cannot be read.
    [[nodiscard]] long statusKilobytes(const std::string& field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field + ":", 0) == 0) {
                return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
            }
        }
        return -1;
    }

    /// Closes the worker's input and waits for it. Returns its exit code (-1 when killed) and adds the bytes
    /// it wrote to standard error to `stderrBytes`.
    int finish(std::size_t* stderrBytes = nullptr) {
        ::close(input_);
        input_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::array<char, 4096> chunk{};
        std::size_t errorBytes = 0;
        for (ssize_t n = 0; (n = ::read(errors_, chunk.data(), chunk.size())) > 0;) {
            errorBytes += static_cast<std::size_t>(n);
        }
        if (stderrBytes != nullptr) {
            *stderrBytes += errorBytes;
        }
        ::close(output_);
        ::close(errors_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::string pending_;
};

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

/// The value below which `fraction` of the sorted samples lie (nearest rank).
double percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(samples.size()) + 0.999999);
    return samples[std::min(samples.size(), std::max<std::size_t>(rank, 1)) - 1];
}

struct PictureFigures {
    std::string name;
    std::string size;
    std::vector<double> coldStartMs;
    std::vector<double> warmMs;
    long peakKilobytes = -1;
    long rssAfterFirstKilobytes = -1;
    long rssAfterAllKilobytes = -1;
    std::size_t differingResponses = 0;
    std::size_t stderrBytes = 0;
    int worstExitCode = 0;
    std::string firstResponse;
};

/// Width x height from a PNG's header.
std::string pngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) {
        return "?";
    }
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24U) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16U) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8U) |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
    };
    return std::to_string(be32(16)) + "x" + std::to_string(be32(20));
}

PictureFigures measure(const std::string& workerPath, const std::string& picturePath, int coldStarts,
                       int warmRequests) {
    const std::string png = trr::testing::readFile(picturePath);
    const std::string request = trr::testing::requestLineFor(png);
    PictureFigures figures;
    figures.name = picturePath.substr(picturePath.find_last_of('/') + 1);
    figures.size = pngSize(png);

    for (int i = 0; i < coldStarts; ++i) {
        const Clock::time_point start = Clock::now();
        Worker worker(workerPath);
        worker.roundTrip(request);
        figures.coldStartMs.push_back(milliseconds(Clock::now() - start));
        figures.worstExitCode = std::max(figures.worstExitCode, worker.finish(&figures.stderrBytes));
    }

    Worker worker(workerPath);
    figures.firstResponse = worker.roundTrip(request);
    figures.rssAfterFirstKilobytes = worker.statusKilobytes("VmRSS");
    for (int i = 0; i < warmRequests; ++i) {
        const Clock::time_point start = Clock::now();
        const std::string response = worker.roundTrip(request);
        figures.warmMs.push_back(milliseconds(Clock::now() - start));
        figures.differingResponses += response == figures.firstResponse ? 0 : 1;
    }
    figures.peakKilobytes = worker.statusKilobytes("VmHWM");
    figures.rssAfterAllKilobytes = worker.statusKilobytes("VmRSS");
    figures.worstExitCode = std::max(figures.worstExitCode, worker.finish(&figures.stderrBytes));
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    std::string workerPath = TRR_WORKER_PATH;
    int warmRequests = 300;
    constexpr int kColdStarts = 5;
    std::vector<std::string> pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--worker=", 0) == 0) {
            workerPath = argument.substr(9);
        } else if (argument.rfind("--requests=", 0) == 0) {
            warmRequests = std::max(1, std::atoi(argument.c_str() + 11));
        } else {
            pictures.push_back(argument);
        }
    }
    if (pictures.empty()) {
        pictures = {TRR_LATENCY_PICTURES "/time_100x30.png", TRR_LATENCY_PICTURES "/time_400x100.png"};
    }

    std::printf("worker: %s\n", workerPath.c_str());
    std::printf("cold start: %d fresh processes each; warm: %d requests after the first, one at a time\n\n",
                kColdStarts, warmRequests);
    std::printf("%-18s %-8s %12s %12s %12s %12s %10s %18s\n", "picture", "pixels", "cold med ms", "cold max ms",
                "warm med ms", "warm p95 ms", "VmHWM MB", "VmRSS 1st->last MB");
    int status = 0;
    for (const std::string& picture : pictures) {
        try {
            const PictureFigures f = measure(workerPath, picture, kColdStarts, warmRequests);
            std::printf("%-18s %-8s %12.1f %12.1f %12.2f %12.2f %10.1f %8.1f -> %-7.1f\n", f.name.c_str(),
                        f.size.c_str(), percentile(f.coldStartMs, 0.5), percentile(f.coldStartMs, 1.0),
                        percentile(f.warmMs, 0.5), percentile(f.warmMs, 0.95),
                        static_cast<double>(f.peakKilobytes) / 1024.0,
                        static_cast<double>(f.rssAfterFirstKilobytes) / 1024.0,
                        static_cast<double>(f.rssAfterAllKilobytes) / 1024.0);
            std::printf("  response: %s\n", f.firstResponse.c_str());
            if (f.differingResponses != 0 || f.stderrBytes != 0 || f.worstExitCode != 0) {
                std::printf("  WARNING: %zu responses differed from the first, %zu bytes on stderr, exit code %d\n",
                            f.differingResponses, f.stderrBytes, f.worstExitCode);
                status = 1;
            }
        } catch (const std::exception& error) {
            std::printf("%-18s failed: %s\n", picture.c_str(), error.what());
            status = 1;
        }
    }
    return status;
}
