// Hostile pictures through the built worker: each gets exactly one response, the worker lives on, stderr
// stays empty, and a valid request after them is answered as it is on its own.

#include "tests/hostile/hostile_pictures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/worker_process.h"
#include "tests/support/worker_response.h"

namespace trr::testing {
namespace {

const std::string kClockPicturePath = "examples/pictures/clock.png";

/// The clock picture's response when it is the only request: what it must get after anything else.
const std::string& clockResponse() {
    static const std::string response = [] {
        const WorkerRun run = runWorkerProcess(requestLineFor(readFile(kClockPicturePath)) + "\n");
        const std::vector<std::string> lines = responseLines(run.standardOutput);
        return lines.size() == 1 ? lines.front() : std::string();
    }();
    return response;
}

/// The failure response, or a response with candidates and no error.
bool isOneOfTheResponseForms(const std::string& line) {
    const std::optional<WorkerResponse> response = parseResponse(line);
    return response && (!response->failed || line == kFailureResponse);
}

/// Sends every picture as a request with the clock picture after it (and after every `clockEvery`
/// pictures), then checks the response count, each response's form and every clock response.
void expectEachAnsweredOnce(const std::vector<std::string>& pictures, const std::string& label,
                            std::size_t clockEvery = 1) {
    ASSERT_FALSE(clockResponse().empty()) << "the clock picture alone gives no single response";
    const std::string clockLine = requestLineFor(readFile(kClockPicturePath)) + "\n";
    std::string input;
    std::vector<bool> isClock;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        input += requestLineFor(pictures[i]) + "\n";
        isClock.push_back(false);
        if ((i + 1) % clockEvery == 0 || i + 1 == pictures.size()) {
            input += clockLine;
            isClock.push_back(true);
        }
    }
    const WorkerRun run = runWorkerProcess(input);
    EXPECT_EQ(run.exitStatus, 0) << label;
    EXPECT_EQ(run.standardError, "") << label;
    const std::vector<std::string> lines = responseLines(run.standardOutput);
    ASSERT_EQ(lines.size(), isClock.size()) << label << ": a request was not answered exactly once";
    std::size_t picture = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isClock[i]) {
            EXPECT_EQ(lines[i], clockResponse()) << label << ": clock request after picture " << picture;
        } else {
            EXPECT_TRUE(isOneOfTheResponseForms(lines[i])) << label << " picture " << picture << ": " << lines[i];
            ++picture;
        }
    }
}

TEST(HostilePictures, HeaderDeclaringTenGigapixelsFails) {
    const WorkerRun run = runWorkerProcess(requestLineFor(pngDeclaringSize(100000, 100000)) + "\n" +
                                           requestLineFor(readFile(kClockPicturePath)) + "\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(responseLines(run.standardOutput), (std::vector<std::string>{kFailureResponse, clockResponse()}));
}

TEST(HostilePictures, DecompressionBombUnderTheLineLimitFails) {
    // 200000 x 200000 pixels: 5 GB of rows even at one bit per pixel, 160 GB as RGBA; under 5 MB as PNG.
    const std::string bomb = pngBomb(200000);
    const std::string line = requestLineFor(bomb);
    ASSERT_LT(line.size(), 8'000'000U);
    const WorkerRun run = runWorkerProcess(line + "\n" + requestLineFor(readFile(kClockPicturePath)) + "\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(responseLines(run.standardOutput), (std::vector<std::string>{kFailureResponse, clockResponse()}));
}

/// Sends each picture with the clock picture after it; each picture must get the failure response and each
/// clock its own response.
void expectEachFailsAndTheWorkerGoesOn(const std::vector<std::pair<std::string, std::string>>& labelledPictures) {
    ASSERT_FALSE(clockResponse().empty()) << "the clock picture alone gives no single response";
    const std::string clockLine = requestLineFor(readFile(kClockPicturePath)) + "\n";
    std::string input;
    for (const auto& [label, picture] : labelledPictures) {
        const std::string line = requestLineFor(picture);
        ASSERT_LT(line.size(), 8'000'000U) << label;
        input += line + "\n" + clockLine;
    }
    const WorkerRun run = runWorkerProcess(input);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    const std::vector<std::string> lines = responseLines(run.standardOutput);
    ASSERT_EQ(lines.size(), 2 * labelledPictures.size());
    for (std::size_t i = 0; i < labelledPictures.size(); ++i) {
        EXPECT_EQ(lines[2 * i], kFailureResponse) << labelledPictures[i].first;
        EXPECT_EQ(lines[2 * i + 1], clockResponse()) << "the clock after " << labelledPictures[i].first;
    }
}

TEST(HostilePictures, PicturesAboveTheCapFailInEveryFormat) {
    // Headers that declare more pixels, or a longer side, than the cap allows, over a few hundred bytes of
    // data: refused from the header, before any pixel is allocated.
    std::vector<std::pair<std::string, std::string>> pictures;
    for (const auto& [format, name] : kPictureFormats) {
        pictures.emplace_back(std::string(name) + " 7072 x 7072", pictureDeclaringSize(format, 7072, 7072));
        if (format != PictureFormat::WebP) {  // WebP cannot declare more than 16384 a side
            pictures.emplace_back(std::string(name) + " 46000 x 46000", pictureDeclaringSize(format, 46000, 46000));
            pictures.emplace_back(std::string(name) + " 65407 x 48", pictureDeclaringSize(format, 65407, 48));
        }
    }
    // Real ones: every row there, white, at one bit a pixel (281 KB for 40000 x 40000).
    pictures.emplace_back("PNG bomb 40000 x 40000", pngBomb(40000));
    pictures.emplace_back("PNG bomb 7072 x 7072", pngBomb(7072));
    expectEachFailsAndTheWorkerGoesOn(pictures);
}

TEST(HostilePictures, TruncatedPicturesEachGetOneResponse) {
    for (const char* name : {"grey.png", "rgba_interlaced.png", "baseline.jpg", "progressive.jpg", "two_frames.gif"}) {
        const std::string picture = readFile(std::string("tests/hostile/pictures/") + name);
        std::vector<std::string> truncated;
        // Inside the signature, just past the header, in the middle of the data, and one byte short.
        for (const std::size_t length : {std::size_t{3}, std::size_t{30}, picture.size() / 2, picture.size() - 1}) {
            truncated.push_back(picture.substr(0, length));
        }
        expectEachAnsweredOnce(truncated, name);
    }
}

TEST(HostilePictures, RandomMutationsOfEveryFormatEachGetOneResponse) {
    constexpr std::uint32_t kMutationsPerPicture = 200;
    for (const char* name : kTinyPictures) {
        const std::string picture = readFile(std::string("tests/hostile/pictures/") + name);
        std::vector<std::string> mutated;
        for (std::uint32_t seed = 0; seed < kMutationsPerPicture; ++seed) {
            mutated.push_back(mutatedPicture(picture, seed));
        }
        expectEachAnsweredOnce(mutated, name, 40);
    }
}

}  // namespace
}  // namespace trr::testing
