// Prints how long an 8 MB request line takes (the UTF-8 check, the JSON parse and the base64 decoding in
// process, and the whole round trip through the built worker), and the worker's resident memory after 200
// and after 5,000 requests of a small picture.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base64.h"
#include "platform/json_reader.h"
#include "platform/utf8.h"
#include "tests/support/request_text.h"
#include "tests/support/worker_process.h"
#include "worker/request_decoding.h"

namespace {

using Clock = std::chrono::steady_clock;

/// A request line of exactly 7,999,999 bytes, the longest accepted: `picture` padded with `filler` bytes to
/// the largest picture that fits, then blanks.
std::string longestRequestLine(std::string picture, const std::function<char()>& filler) {
    // The accepted maximum is one byte below the limit constant, which gives the 7,999,999 bytes
    // named above.
    constexpr std::size_t kLongest = trr::kMaxRequestLineBytes - 1;
    // The 10 is the length of {"png":""}, 8 bytes before the base64 and 2 after it. Rounding down
    // to whole groups of four gives 7,999,989 / 4 * 4 = 7,999,988 base64 characters.
    const std::size_t base64Length = (kLongest - 10) / 4 * 4;
    // Four base64 characters carry three bytes, so the picture grows to 5,999,991 bytes. That is a
    // multiple of three, so the encoding ends without '=' padding and fills base64Length exactly.
    while (picture.size() < base64Length / 4 * 3) {
        picture.push_back(filler());
    }
    std::string line = "{\"png\":\"" + trr::testing::encodeBase64(picture) + "\"";
    // Leaves one byte for the closing brace: 7,999,998 - 7,999,997 = 1 blank here. The subtraction
    // is unsigned, so `picture` must not come in larger than the size the loop fills up to.
    line.append(kLongest - 1 - line.size(), ' ');
    line += '}';
    return line;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// All in milliseconds. spreadOf fills the fields by position, so their order matters.
struct Spread {
    double median;
    double minimum;
    double maximum;
};

// Sorts its own copy and needs at least one sample. With an even count the median is the upper of
// the two middle values: for 8 samples it is index 4, the fifth smallest.
Spread spreadOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

void printTimes(const char* what, const std::vector<double>& samples) {
    const Spread spread = spreadOf(samples);
    std::printf("  %-58s median %8.2f ms   min %8.2f   max %8.2f   (%zu runs)\n", what, spread.median, spread.minimum,
                spread.maximum, samples.size());
}

// Returns one time per run, in run order. Whatever `work` writes through its captures is left as
// the last run set it.
std::vector<double> timed(int runs, const std::function<void()>& work) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        samples.push_back(millisecondsSince(start));
    }
    return samples;
}

// `line` must start with {"png":" and hold valid base64, because the decoding step cuts the value
// out by position and dereferences the decoder's result without testing it.
void benchInProcess(const std::string& line) {
    std::printf("In process, one request line of %zu bytes (%zu bytes of picture data):\n", line.size(),
                (line.size() - 10) / 4 * 3);
    constexpr int kRuns = 15;
    // Every result feeds this sum, which is tested at the end, so the measured calls have a use
    // and can't be dropped as dead code.
    std::size_t sink = 0;
    printTimes("UTF-8 check (repairUtf8, valid line)",
               timed(kRuns, [&] { sink += trr::platform::repairUtf8(line).size(); }));
    printTimes("JSON parse (JsonDocument::parse)",
               timed(kRuns, [&] { sink += trr::platform::JsonDocument::parse(line).has_value() ? 1 : 0; }));
    // The value starts at offset 8, and base64 contains no quote, so the next quote ends it. This
    // is a view into `line`, not a copy, so the timing below covers decoding alone.
    const std::string_view base64 = std::string_view(line).substr(8, line.find('"', 8) - 8);
    printTimes("base64 decoding (decodeBase64)",
               timed(kRuns, [&] { sink += trr::platform::decodeBase64(base64)->size(); }));
    printTimes("size test + parse + base64 (pictureBytesFromRequestLine)",
               timed(kRuns, [&] { sink += trr::pictureBytesFromRequestLine(line).size(); }));
    if (sink == 0) {
        std::printf("  (nothing decoded)\n");
    }
}

void benchRoundTrips(const std::string& workerPath, const std::string& randomLine, const std::string& pictureLine,
                     const std::string& smallLine) {
    std::printf("Through the built worker, from the first byte written to the response line read (warm worker):\n");
    trr::testing::WorkerProcess worker(workerPath);
    // This untimed request absorbs the process start, so the samples below come from a worker that
    // has already answered once.
    worker.send(smallLine + "\n");
    const std::string smallResponse = worker.receiveLine();
    const auto roundTrip = [&](const std::string& line, std::string& response) {
        return timed(8, [&] {
            // Sending the LF separately avoids building an 8 MB copy of the line inside the timed
            // section.
            worker.send(line);
            worker.send("\n");
            response = worker.receiveLine();
        });
    };
    std::string response;
    const auto randomTimes = roundTrip(randomLine, response);
    printTimes("8 MB line, random bytes (no picture: failure response)", randomTimes);
    std::printf("    response: %s\n", response.c_str());
    const auto pictureTimes = roundTrip(pictureLine, response);
    printTimes("8 MB line, small PNG + trailing bytes (decoded, recognized)", pictureTimes);
    std::printf("    response: %s\n", response.c_str());
    printTimes("small PNG request, for comparison", roundTrip(smallLine, response));
    std::printf("    response: %s\n", smallResponse.c_str());
    const auto ending = worker.finish();
    std::printf("  exit status %d, %zu bytes on standard error\n", ending.exitStatus, worker.standardError().size());
}

// Starts its own worker, so the 8 MB lines sent by benchRoundTrips have no part in these memory
// figures.
void benchMemory(const std::string& workerPath, const std::string& smallLine, int requests) {
    std::printf("Resident memory of the worker (VmRSS), one small-picture request at a time (%zu-byte line):\n",
                smallLine.size());
    trr::testing::WorkerProcess worker(workerPath);
    const std::vector<int> checkpoints = {1, 10, 50, 200, 500, 1000, 2000, 3000, 4000, 5000, 10000, 20000};
    std::string first;
    int differing = 0;
    const auto start = Clock::now();
    for (int done = 1; done <= requests; ++done) {
        worker.send(smallLine + "\n");
        const std::string response = worker.receiveLine();
        if (done == 1) {
            first = response;
        } else if (response != first) {
            ++differing;
        }
        // The last request gets a row even when it is no checkpoint: 700 requests print rows at 1,
        // 10, 50, 200, 500 and 700. Memory is read after the answer has arrived and before the
        // next request is sent.
        if (std::find(checkpoints.begin(), checkpoints.end(), done) != checkpoints.end() || done == requests) {
            std::printf("  %8d requests: %7ld KiB   (%.1f ms per request so far)\n", done,
                        worker.statusKibibytes("VmRSS"), millisecondsSince(start) / done);
            // Shows each row at once during a long run, even when standard output is a pipe or a
            // file and therefore block-buffered.
            std::fflush(stdout);
        }
    }
    const auto ending = worker.finish();
    std::printf("  every response: %s; %d differed from the first\n", first.c_str(), differing);
    std::printf("  exit status %d, %zu bytes on standard error\n", ending.exitStatus, worker.standardError().size());
}

}  // namespace

int main(int argc, char** argv) {
    std::string workerPath = TRR_WORKER_PATH;
    int requests = 5000;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--worker=", 0) == 0) {
            workerPath = argument.substr(9);
        } else {
            // Any other argument is the request count for the memory run. Text that is no number
            // gives 0 from atoi and is raised to 1.
            requests = std::max(1, std::atoi(argument.c_str()));
        }
    }
    const std::string smallPicture =
        trr::testing::readFile(std::string(TRR_SOURCE_DIR) + "/tests/fixtures/formats/clock.png");
    // The fixed seed gives the same picture bytes on every run, so timings of different builds
    // compare like with like. The filler captures the generator by reference, so each call
    // advances it.
    std::mt19937 random(20261218);
    const std::string randomLine = longestRequestLine("", [&] { return static_cast<char>(random()); });
    // The PNG keeps its place at the front and zero bytes follow it up to the full size.
    const std::string pictureLine = longestRequestLine(smallPicture, [] { return '\0'; });
    const std::string smallLine = "{\"png\":\"" + trr::testing::encodeBase64(smallPicture) + "\"}";

    std::printf("worker: %s\n", workerPath.c_str());
    benchInProcess(randomLine);
    benchRoundTrips(workerPath, randomLine, pictureLine, smallLine);
    benchMemory(workerPath, smallLine, requests);
    return 0;
}
