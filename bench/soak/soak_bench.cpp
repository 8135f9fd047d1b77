// Soak and stress of the built worker, as its host drives it: one process, thousands of mixed requests
// written ahead of the answers, resident memory read while the worker waits for input, and every answer
// compared with what that kind of request gets on its own.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/request_text.h"
#include "tests/support/worker_process.h"
#include "tests/support/worker_response.h"

namespace {

constexpr std::size_t kMaxRequestLineBytes = 8'000'000;
using trr::testing::kFailureResponse;
using trr::testing::WorkerProcess;

/// The worker's next response line into `line`; false at the end of its output.
bool nextLine(WorkerProcess& worker, std::string& line) {
    std::optional<std::string> next = worker.readLine();
    line = next.value_or("");
    return next.has_value();
}

long residentKiB(const WorkerProcess& worker) { return worker.statusKibibytes("VmRSS"); }

long standardErrorBytes(const WorkerProcess& worker) { return static_cast<long>(worker.standardError().size()); }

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
        WorkerProcess worker(workerPath);
        worker.send(kind.line + kind.terminator);
        worker.closeInput();
        if (!nextLine(worker, kind.expected)) {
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

    WorkerProcess worker(workerPath);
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
    for (; index < requestCount && nextLine(worker, line); ++index) {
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
            residents.emplace_back(index + 1, residentKiB(worker));
            ++nextCheckpoint;
            std::lock_guard lock(mutex);
            answeredCount = index + 1;
            writerMayPass = nextCheckpoint < checkpoints.size() ? checkpoints[nextCheckpoint] : requestCount;
            answered.notify_all();
        }
    }
    const std::size_t responses = index;
    std::size_t extra = 0;
    while (nextLine(worker, line)) {
        ++extra;
    }
    writer.join();
    const int exitStatus = worker.finish().exitStatus;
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
                responses, requestCount, wrong, extra, exitStatus, standardErrorBytes(worker));
    const bool good = responses == requestCount && wrong == 0 && extra == 0 && exitStatus == 0 &&
                      standardErrorBytes(worker) == 0 && !writerFailed && worker.unterminatedOutput().empty();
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
        WorkerProcess worker(workerPath);
        worker.send(clockLine + "\n");
        std::string first;
        nextLine(worker, first);  // answered before the partial line is even written
        if (clockResponse.empty()) {
            clockResponse = first;
        }
        worker.send(c.partial);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker waits in the middle of the line
        worker.closeInput();
        std::string second;
        const bool answeredPartial = nextLine(worker, second);
        std::string third;
        const bool nothingMore = !nextLine(worker, third);
        const int exitStatus = worker.finish().exitStatus;
        const std::string& expected = c.expected.empty() ? clockResponse : c.expected;
        const bool ok = first == clockResponse && answeredPartial && second == expected && nothingMore &&
                        exitStatus == 0 && standardErrorBytes(worker) == 0;
        std::printf("  %-32s -> %s, exit status %d: %s\n", c.name, answeredPartial ? "answered" : "NOT answered",
                    exitStatus, ok ? "as it should" : "WRONG");
        good = good && ok;
    }
    return good ? 0 : 1;
}

/// Round trip of one hostile line through a warm worker, in milliseconds, the best of three.
double roundTripMs(WorkerProcess& worker, const std::string& line) {
    double best = 1e300;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        worker.send(line + "\n");
        std::string response;
        nextLine(worker, response);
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
    WorkerProcess worker(workerPath);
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
    while (nextLine(worker, rest)) {
    }
    const int exitStatus = worker.finish().exitStatus;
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
