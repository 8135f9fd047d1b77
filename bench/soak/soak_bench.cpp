// Soak and stress of the built worker, as its host drives it: one process, thousands of mixed requests
// written ahead of the answers, resident memory read while the worker waits for input, and every answer
// compared with what that kind of request gets on its own.

#include "tests/support/request_text.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kMaxRequestLineBytes = 8'000'000;
const std::string kFailureResponse = "{\"candidates\":[],\"error\":\"无法读取所选时间区域\"}";

/// The built worker as a child process, fed and read through pipes; its standard error goes to a memory
/// file whose size is checked at the end.
class Worker {
public:
    explicit Worker(const std::string& path) {
        std::array<int, 2> in{};
        std::array<int, 2> out{};
        if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        errorFd_ = ::memfd_create("worker-stderr", MFD_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errorFd_, STDERR_FILENO);
        std::array<char*, 2> argv{const_cast<char*>(path.c_str()), nullptr};
        const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (spawned != 0) {
            throw std::runtime_error("cannot start " + path);
        }
        inputFd_ = in[1];
        outputFd_ = out[0];
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    Worker(Worker&&) = delete;
    Worker& operator=(Worker&&) = delete;
    ~Worker() {
        closeInput();
        if (outputFd_ >= 0) {
            ::close(outputFd_);
        }
        if (pid_ > 0) {
            finish();
        }
        ::close(errorFd_);
    }

    /// Writes all of `bytes`; false when the worker no longer reads.
    bool write(const std::string& bytes) {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(inputFd_, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
        return true;
    }

    void closeInput() {
        if (inputFd_ >= 0) {
            ::close(inputFd_);
            inputFd_ = -1;
        }
    }

    /// The next response line without its LF; false at the end of the worker's output.
    bool readLine(std::string& line) {
        line.clear();
        for (;;) {
            const std::size_t lf = pending_.find('\n');
            if (lf != std::string::npos) {
                line = pending_.substr(0, lf);
                pending_.erase(0, lf + 1);
                return true;
            }
            std::array<char, 1U << 16U> chunk{};
            const ssize_t n = ::read(outputFd_, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            pending_.append(chunk.data(), static_cast<std::size_t>(n));
        }
    }

    /// Everything left on the worker's output after the last full line.
    [[nodiscard]] const std::string& unterminatedOutput() const { return pending_; }

    /// VmRSS of the worker, in KiB.
    [[nodiscard]] long residentKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string key;
        while (status >> key) {
            if (key == "VmRSS:") {
                long kib = 0;
                status >> kib;
                return kib;
            }
            status.ignore(1U << 20U, '\n');
        }
        return -1;
    }

    /// Waits for the worker to exit; its exit status, or -1 when a signal ended it.
    int finish() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    [[nodiscard]] long standardErrorBytes() const {
        struct stat info {};
        return ::fstat(errorFd_, &info) == 0 ? static_cast<long>(info.st_size) : -1;
    }

private:
    pid_t pid_ = -1;
    int inputFd_ = -1;
    int outputFd_ = -1;
    int errorFd_ = -1;
    std::string pending_;
};

struct RequestKind {
    RequestKind(std::string kindName, std::string requestLine, std::string lineTerminator = "\n")
        : name(std::move(kindName)), line(std::move(requestLine)), terminator(std::move(lineTerminator)) {}

    std::string name;
    std::string line;  ///< without its terminator
    std::string terminator;
    std::string expected;  ///< filled by calibration: the response this line gets on its own
};

/// The response each kind gets when it is the worker's only request.
void calibrate(std::vector<RequestKind>& kinds, const std::string& workerPath) {
    for (RequestKind& kind : kinds) {
        Worker worker(workerPath);
        worker.write(kind.line + kind.terminator);
        worker.closeInput();
        if (!worker.readLine(kind.expected)) {
            throw std::runtime_error("no response to " + kind.name + " on its own");
        }
    }
}

int soak(const std::string& workerPath, std::size_t requestCount) {
    const std::string clock = trr::testing::readFile(TRR_SOURCE_DIR "/examples/pictures/clock.png");
    const std::string blank = trr::testing::readFile(TRR_SOURCE_DIR "/tests/hostile/pictures/grey.png");
    std::vector<RequestKind> kinds = {
        {"clock picture", trr::testing::requestLineFor(clock)},
        {"clock picture, CR LF", trr::testing::requestLineFor(clock), "\r\n"},
        {"picture without a clock", trr::testing::requestLineFor(blank)},
        {"empty line", ""},
        {"not JSON", "hello"},
        {"top-level array", "[" + trr::testing::requestLineFor(clock) + "]"},
        {"png null", R"({"png":null})"},
        {"base64 with a blank", R"({"png":"iVBO Rw0K"})"},
        {"bytes that are no picture", trr::testing::requestLineFor(std::string(300000, '\x42'))},
        {"truncated picture", trr::testing::requestLineFor(clock.substr(0, clock.size() / 2))},
        {"invalid UTF-8", "{\"png\":\"\xC3\x28\xFF\xFE\"}"},
        {"members beside png", R"({"a":[1,2,{"b":null}],)" + trr::testing::requestLineFor(clock).substr(1)},
        {"over-long line", "{\"png\":\"" + std::string(kMaxRequestLineBytes, 'A') + "\"}"},
    };
    // One block of 20 requests: a quarter recognize the clock, a tenth a picture without text, the rest fail.
    // The over-long line (8 MB) replaces a failing request once in every 100.
    const std::vector<std::size_t> block = {0, 3, 2, 4, 5, 1, 6, 7, 8, 0, 9, 10, 2, 11, 3, 4, 0, 6, 7, 8};
    const std::size_t overLong = kinds.size() - 1;
    const auto kindOf = [&](std::size_t index) { return index % 100 == 99 ? overLong : block[index % block.size()]; };

    std::printf("calibrating %zu kinds of request...\n", kinds.size());
    calibrate(kinds, workerPath);

    Worker worker(workerPath);
    std::mutex mutex;
    std::condition_variable answered;
    std::size_t answeredCount = 0;
    std::size_t writerMayPass = 0;  // the writer stops before writing request number writerMayPass
    std::vector<std::size_t> checkpoints;
    for (const std::size_t count : {500, 1000, 2000, 5000}) {
        if (count < requestCount) {
            checkpoints.push_back(count);
        }
    }
    checkpoints.push_back(requestCount);
    std::size_t nextCheckpoint = 0;
    bool writerFailed = false;

    // The writer runs ahead of the answers, as a host may, and waits at each checkpoint until every
    // request so far has been answered, so that memory is read while the worker is idle.
    std::thread writer([&] {
        for (std::size_t index = 0; index < requestCount; ++index) {
            {
                std::unique_lock lock(mutex);
                answered.wait(lock, [&] { return index < writerMayPass || answeredCount >= index; });
            }
            const RequestKind& kind = kinds[kindOf(index)];
            if (!worker.write(kind.line + kind.terminator)) {
                std::lock_guard lock(mutex);
                writerFailed = true;
                break;
            }
        }
        worker.closeInput();
    });
    {
        std::lock_guard lock(mutex);
        writerMayPass = checkpoints.front();
    }

    const auto start = std::chrono::steady_clock::now();
    std::size_t wrong = 0;
    std::string line;
    std::vector<std::pair<std::size_t, long>> residents;
    std::size_t index = 0;
    // The writer is ahead, so the time from one answer to the next is the worker's time for that request.
    std::vector<double> kindSeconds(kinds.size());
    std::vector<std::size_t> kindCounts(kinds.size());
    auto lastAnswer = start;
    for (; index < requestCount && worker.readLine(line); ++index) {
        const auto now = std::chrono::steady_clock::now();
        const bool afterCheckpoint = std::find(checkpoints.begin(), checkpoints.end(), index) != checkpoints.end();
        if (!afterCheckpoint) {
            kindSeconds[kindOf(index)] += std::chrono::duration<double>(now - lastAnswer).count();
            ++kindCounts[kindOf(index)];
        }
        lastAnswer = now;
        const RequestKind& kind = kinds[kindOf(index)];
        if (line != kind.expected && ++wrong <= 5) {
            std::printf("request %zu (%s): got %.120s\n", index, kind.name.c_str(), line.c_str());
        }
        if (index + 1 == checkpoints[nextCheckpoint]) {
            residents.emplace_back(index + 1, worker.residentKiB());
            ++nextCheckpoint;
            std::lock_guard lock(mutex);
            answeredCount = index + 1;
            writerMayPass = nextCheckpoint < checkpoints.size() ? checkpoints[nextCheckpoint] : requestCount;
            answered.notify_all();
        }
    }
    const std::size_t responses = index;
    std::size_t extra = 0;
    while (worker.readLine(line)) {
        ++extra;
    }
    writer.join();
    const int exitStatus = worker.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("\nsoak: %zu requests in %.1f s (%.1f ms each on average)\n", requestCount, seconds,
                1000 * seconds / static_cast<double>(requestCount));
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        if (kindCounts[kind] > 0) {
            std::printf("  %-28s %5zu requests, %8.2f ms each\n", kinds[kind].name.c_str(), kindCounts[kind],
                        1000 * kindSeconds[kind] / static_cast<double>(kindCounts[kind]));
        }
    }
    for (const auto& [count, kib] : residents) {
        std::printf("  resident memory after %5zu requests: %7.1f MB\n", count, static_cast<double>(kib) / 1024);
    }
    const long growthKiB = residents.size() >= 2 ? residents.back().second - residents.front().second : 0;
    std::printf("  growth from request 500 to %zu: %+ld KiB (target: under 1024 KiB) -> %s\n", requestCount, growthKiB,
                growthKiB < 1024 ? "met" : "MISSED");
    std::printf("  responses: %zu of %zu, %zu wrong or out of order, %zu extra; exit status %d; stderr %ld bytes\n",
                responses, requestCount, wrong, extra, exitStatus, worker.standardErrorBytes());
    const bool good = responses == requestCount && wrong == 0 && extra == 0 && exitStatus == 0 &&
                      worker.standardErrorBytes() == 0 && !writerFailed && worker.unterminatedOutput().empty();
    std::printf("  every request answered exactly once, in order: %s\n", good ? "yes" : "NO");
    return good ? 0 : 1;
}

/// The host closes the worker's standard input in the middle of a line: that partial line is a request of
/// its own and is answered, then the worker exits with status 0.
int closeMidLine(const std::string& workerPath) {
    const std::string clockLine = trr::testing::requestLineFor(trr::testing::readFile(TRR_SOURCE_DIR "/examples/pictures/clock.png"));
    struct Case {
        const char* name;
        std::string partial;
        std::string expected;  // empty: the clock's own response
    };
    const std::vector<Case> cases = {
        {"half a request", clockLine.substr(0, clockLine.size() / 2), kFailureResponse},
        {"a whole request without its LF", clockLine, ""},
        {"a request and its CR, no LF", clockLine + "\r", ""},
    };
    std::printf("\nstandard input closed in the middle of a line:\n");
    bool good = true;
    std::string clockResponse;
    for (const Case& c : cases) {
        Worker worker(workerPath);
        worker.write(clockLine + "\n");
        std::string first;
        worker.readLine(first);  // answered before the partial line is even written
        if (clockResponse.empty()) {
            clockResponse = first;
        }
        worker.write(c.partial);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker waits in the middle of the line
        worker.closeInput();
        std::string second;
        const bool answeredPartial = worker.readLine(second);
        std::string third;
        const bool nothingMore = !worker.readLine(third);
        const int exitStatus = worker.finish();
        const std::string& expected = c.expected.empty() ? clockResponse : c.expected;
        const bool ok = first == clockResponse && answeredPartial && second == expected && nothingMore &&
                        exitStatus == 0 && worker.standardErrorBytes() == 0;
        std::printf("  %-32s -> %s, exit status %d: %s\n", c.name, answeredPartial ? "answered" : "NOT answered",
                    exitStatus, ok ? "as it should" : "WRONG");
        good = good && ok;
    }
    return good ? 0 : 1;
}

/// Round trip of one hostile line through a warm worker, in milliseconds, the best of three.
double roundTripMs(Worker& worker, const std::string& line) {
    double best = 1e300;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        worker.write(line + "\n");
        std::string response;
        worker.readLine(response);
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

/// The JSON reader against sizes a hostile host may send: time per line should grow with the line's
/// length, not faster, and deep nesting must not end the worker.
int jsonScaling(const std::string& workerPath) {
    struct Shape {
        const char* name;
        std::function<std::string(std::size_t)> make;
    };
    const auto repeated = [](const std::string& piece, std::size_t count) {
        std::string text;
        text.reserve(piece.size() * count);
        for (std::size_t i = 0; i < count; ++i) {
            text += piece;
        }
        return text;
    };
    const std::vector<Shape> shapes = {
        {"nested arrays", [&](std::size_t n) { return repeated("[", n) + repeated("]", n); }},
        {"unclosed arrays", [&](std::size_t n) { return repeated("[", n); }},
        {"nested objects", [&](std::size_t n) { return repeated(R"({"a":)", n) + "1" + repeated("}", n); }},
        {"members beside png", [&](std::size_t n) { return "{" + repeated(R"("m":0,)", n) + R"("png":"AAAA"})"; }},
        {"digits of one number", [&](std::size_t n) { return R"({"png":"AAAA","n":)" + repeated("7", n) + "}"; }},
    };
    Worker worker(workerPath);
    std::printf("\nJSON reader, round trip per line (ms) at n = 10^4, 10^5, 10^6 (linear: x10 per step):\n");
    for (const Shape& shape : shapes) {
        std::printf("  %-22s", shape.name);
        for (const std::size_t n : {std::size_t{10000}, std::size_t{100000}, std::size_t{1000000}}) {
            std::printf(" %9.2f", roundTripMs(worker, shape.make(n)));
        }
        std::printf("\n");
    }
    worker.closeInput();
    std::string rest;
    while (worker.readLine(rest)) {
    }
    const int exitStatus = worker.finish();
    std::printf("  worker exit status after all of them: %d\n", exitStatus);
    return exitStatus == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::size_t requestCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const std::string workerPath = argc > 2 ? argv[2] : TRR_WORKER_PATH;
    if (requestCount < 500) {
        std::fprintf(stderr, "at least 500 requests\n");
        return 2;
    }
    try {
        int status = soak(workerPath, requestCount);
        status |= closeMidLine(workerPath);
        status |= jsonScaling(workerPath);
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
