// Latency and memory of the worker as a host sees them: it starts the built worker, sends requests one at a
// time through its standard input and waits for each response line.
//
// For each picture it prints the cold start (process start to first response, over a few fresh processes),
// the warm round trip per request (median and 95th percentile, after the first request) and the child's peak
// resident memory (VmHWM) after all of them.
//
// Usage: trr_latency_bench [--worker=PATH] [--requests=N] [PICTURE...]
// Without arguments it runs the built worker over the pictures in bench/latency/pictures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/request_text.h"
#include "tests/support/worker_process.h"

namespace {

using Clock = std::chrono::steady_clock;

using trr::testing::WorkerProcess;

/// Sends one request line and returns the response line, both without LF.
std::string roundTrip(WorkerProcess& worker, const std::string& requestLine) {
    worker.send(requestLine + "\n");
    return worker.receiveLine();
}

/// Closes the worker's input and waits for it. Returns its exit code (-1 when killed) and adds the bytes it
/// wrote to standard error to `stderrBytes`.
int finish(WorkerProcess& worker, std::size_t& stderrBytes) {
    const int exitStatus = worker.finish().exitStatus;
    stderrBytes += worker.standardError().size();
    return exitStatus;
}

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
        WorkerProcess worker(workerPath);
        roundTrip(worker, request);
        figures.coldStartMs.push_back(milliseconds(Clock::now() - start));
        figures.worstExitCode = std::max(figures.worstExitCode, finish(worker, figures.stderrBytes));
    }

    WorkerProcess worker(workerPath);
    figures.firstResponse = roundTrip(worker, request);
    figures.rssAfterFirstKilobytes = worker.statusKibibytes("VmRSS");
    for (int i = 0; i < warmRequests; ++i) {
        const Clock::time_point start = Clock::now();
        const std::string response = roundTrip(worker, request);
        figures.warmMs.push_back(milliseconds(Clock::now() - start));
        figures.differingResponses += response == figures.firstResponse ? 0 : 1;
    }
    figures.peakKilobytes = worker.statusKibibytes("VmHWM");
    figures.rssAfterAllKilobytes = worker.statusKibibytes("VmRSS");
    figures.worstExitCode = std::max(figures.worstExitCode, finish(worker, figures.stderrBytes));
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
