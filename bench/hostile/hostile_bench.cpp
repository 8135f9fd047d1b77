// Hostile pictures through the built worker: decompression bombs in each format, headers that lie, wide
// strips, checkerboards, noise, stripes, blank pictures around the cap, pages of text and many clocks.
//
// Each picture goes to a fresh worker after a small clock picture (which makes the model ready), all on one
// core. For each it prints the size its header declares (and whether that is over the cap), the response
// (failure, or the number of candidates), the wall time of that one request, and the worker's peak resident
// memory (VmHWM, which includes the model and the clock picture); the first row is the clock picture alone.
//
// Usage: trr_hostile_bench [--worker=PATH] [--cpu=N] [--save=DIR] [NAME-FILTER]
// Run it from anywhere: the pictures it starts from are read from the source tree. With --save, each picture's
// request line is also written to DIR (one file a picture, named after its row), to profile a worker on it.

#include <leptonica/allheaders.h>
#include <sched.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/image_decoder_detail.h"
#include "tests/hostile/hostile_pictures.h"
#include "tests/hostile/text_pages.h"
#include "tests/support/worker_process.h"
#include "tests/support/worker_response.h"

namespace {

using trr::testing::PictureFormat;

struct HostilePicture {
    std::string name;
    std::function<std::string()> make;
};

/// Leptonica's bytes of `pix` in `format`; takes ownership of `pix`.
std::string encoded(Pix* pix, l_int32 format) {
    if (pix == nullptr) {
        throw std::runtime_error("picture not made");
    }
    l_uint8* data = nullptr;
    size_t size = 0;
    const l_int32 failed = pixWriteMem(&data, &size, pix, format);
    pixDestroy(&pix);
    if (failed != 0 || data == nullptr) {
        throw std::runtime_error("picture not written");
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    lept_free(data);
    return bytes;
}

/// A white picture: one bit a pixel is 0 for white, the other depths are white with every bit set.
Pix* blank(l_int32 width, l_int32 height, l_int32 depth) {
    Pix* pix = pixCreate(width, height, depth);
    if (pix != nullptr && depth > 1) {
        pixSetAll(pix);
    }
    return pix;
}

/// Every 32-bit word of each row set by `word(row, wordIndex)`.
Pix* oneBitPattern(l_int32 width, l_int32 height, const std::function<l_uint32(l_int32, l_int32)>& word) {
    Pix* pix = pixCreate(width, height, 1);
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (l_int32 y = 0; y < height; ++y) {
        for (l_int32 x = 0; x < wpl; ++x) {
            data[y * wpl + x] = word(y, x);
        }
    }
    return pix;
}

Pix* greyNoise(l_int32 width, l_int32 height) {
    Pix* pix = pixCreate(width, height, 8);
    std::mt19937 random(20261218);
    for (l_int32 y = 0; y < height; ++y) {
        for (l_int32 x = 0; x < width; ++x) {
            pixSetPixel(pix, x, y, random() & 0xFFU);
        }
    }
    return pix;
}

Pix* readGrey(const std::string& relativePath) {
    const std::string path = std::string(TRR_SOURCE_DIR) + "/" + relativePath;
    Pix* read = pixRead(path.c_str());
    if (read == nullptr) {
        throw std::runtime_error("cannot read " + path);
    }
    Pix* grey = pixConvertTo8(read, 0);
    pixDestroy(&read);
    return grey;
}

/// A page of `width` x `height` tiled, row by row, with the pictures in `tiles` in turn.
Pix* tiledPage(l_int32 width, l_int32 height, const std::vector<std::string>& tiles) {
    std::vector<Pix*> pictures;
    for (const std::string& tile : tiles) {
        pictures.push_back(readGrey(tile));
    }
    Pix* page = blank(width, height, 8);
    std::size_t next = 0;
    for (l_int32 y = 0; y < height;) {
        l_int32 rowHeight = 0;
        for (l_int32 x = 0; x < width;) {
            Pix* tile = pictures[next++ % pictures.size()];
            pixRasterop(page, x, y, pixGetWidth(tile), pixGetHeight(tile), PIX_SRC, tile, 0, 0);
            x += pixGetWidth(tile);
            rowHeight = std::max(rowHeight, pixGetHeight(tile));
        }
        y += rowHeight;
    }
    for (Pix*& picture : pictures) {
        pixDestroy(&picture);
    }
    return page;
}

/// Lines stacked top to bottom, each the named picture repeated the given number of times across.
Pix* stacked(const std::vector<std::pair<std::string, int>>& linesOfTiles) {
    std::vector<Pix*> lines;
    l_int32 width = 0;
    l_int32 height = 0;
    for (const auto& [tile, count] : linesOfTiles) {
        Pix* picture = readGrey(tile);
        lines.push_back(picture);
        width = std::max(width, pixGetWidth(picture) * count);
        height += pixGetHeight(picture);
    }
    Pix* page = blank(width, height, 8);
    l_int32 y = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (int copy = 0; copy < linesOfTiles[i].second; ++copy) {
            pixRasterop(page, copy * pixGetWidth(lines[i]), y, pixGetWidth(lines[i]), pixGetHeight(lines[i]), PIX_SRC,
                        lines[i], 0, 0);
        }
        y += pixGetHeight(lines[i]);
        pixDestroy(&lines[i]);
    }
    return page;
}

std::vector<HostilePicture> hostilePictures() {
    constexpr l_int32 kOver = 7072;   // 7072 x 7072 is just over the cap in pixels
    constexpr l_int32 kUnder = 7071;  // 7071 x 7071 just under it
    const auto checker = [](l_int32 y, l_int32) { return (y % 2) != 0 ? 0x55555555U : 0xAAAAAAAAU; };
    const auto declared = [](PictureFormat format, std::uint32_t width, std::uint32_t height) {
        return [=] { return trr::testing::pictureDeclaringSize(format, width, height); };
    };
    std::vector<HostilePicture> pictures = {
        // Real bombs: every pixel there, compressed far.
        {"bomb PNG 1-bit white 40000x40000", [] { return trr::testing::pngBomb(40000); }},
        {"bomb PNG 1-bit white 7072x7072", [] { return trr::testing::pngBomb(kOver); }},
        {"bomb GIF white 20000x20000", [] { return encoded(blank(20000, 20000, 1), IFF_GIF); }},
        {"bomb TIFF G4 white 40000x40000", [] { return encoded(blank(40000, 40000, 1), IFF_TIFF_G4); }},
        {"bomb JPEG grey white 10000x10000", [] { return encoded(blank(10000, 10000, 8), IFF_JFIF_JPEG); }},
        {"bomb WebP white 8000x8000", [] { return encoded(blank(8000, 8000, 32), IFF_WEBP); }},
        // Headers that lie: a few hundred bytes that claim a large picture.
        {"lie PNG 46000x46000", declared(PictureFormat::Png, 46000, 46000)},
        {"lie GIF 46000x46000", declared(PictureFormat::Gif, 46000, 46000)},
        {"lie TIFF 46000x46000", declared(PictureFormat::Tiff, 46000, 46000)},
        {"lie JPEG progressive 30000x30000", declared(PictureFormat::Jpeg, 30000, 30000)},
        {"lie WebP 16384x16384", declared(PictureFormat::WebP, 16384, 16384)},
        {"lie BMP 46000x46000", declared(PictureFormat::Bmp, 46000, 46000)},
        {"lie PNM 46000x46000", declared(PictureFormat::Pnm, 46000, 46000)},
        {"lie JP2 46000x46000", declared(PictureFormat::Jp2, 46000, 46000)},
        // ... and under the cap, where they cost what the claimed size needs.
        {"lie PNG 7000x7000", declared(PictureFormat::Png, 7000, 7000)},
        {"lie GIF 7000x7000", declared(PictureFormat::Gif, 7000, 7000)},
        {"lie TIFF 7000x7000", declared(PictureFormat::Tiff, 7000, 7000)},
        {"lie JPEG progressive 7000x7000", declared(PictureFormat::Jpeg, 7000, 7000)},
        {"lie WebP 7000x7000", declared(PictureFormat::WebP, 7000, 7000)},
        {"lie BMP 7000x7000", declared(PictureFormat::Bmp, 7000, 7000)},
        {"lie PNM 7000x7000", declared(PictureFormat::Pnm, 7000, 7000)},
        {"lie JP2 7000x7000", declared(PictureFormat::Jp2, 7000, 7000)},
        // Wide strips.
        {"strip PNG 1-bit stripes 65407x48",
         [] { return encoded(oneBitPattern(65407, 48, [](l_int32, l_int32) { return 0xF0F0F0F0U; }), IFF_PNG); }},
        {"strip PNG 1-bit stripes 16384x48",
         [] { return encoded(oneBitPattern(16384, 48, [](l_int32, l_int32) { return 0xF0F0F0F0U; }), IFF_PNG); }},
        {"strip PNG 1-bit stripes 48x16384",
         [] {
             return encoded(oneBitPattern(48, 16384, [](l_int32 y, l_int32) { return (y / 4) % 2 != 0 ? ~0U : 0U; }),
                            IFF_PNG);
         }},
        // Checkerboards of one-pixel squares.
        {"checker PNG 1-bit 20000x20000", [=] { return encoded(oneBitPattern(20000, 20000, checker), IFF_PNG); }},
        {"checker PNG 1-bit 7071x7071", [=] { return encoded(oneBitPattern(kUnder, kUnder, checker), IFF_PNG); }},
        {"checker PNG 1-bit 1920x1080", [=] { return encoded(oneBitPattern(1920, 1080, checker), IFF_PNG); }},
        {"checker PNG 1-bit 2-px 7071x7071",
         [=] {
             return encoded(
                 oneBitPattern(kUnder, kUnder,
                               [](l_int32 y, l_int32) { return (y / 2) % 2 != 0 ? 0x33333333U : 0xCCCCCCCCU; }),
                 IFF_PNG);
         }},
        // Noise.
        {"noise PNG 1-bit 1920x1080",
         [] {
             std::mt19937 random(20261219);
             return encoded(
                 oneBitPattern(1920, 1080, [&random](l_int32, l_int32) { return static_cast<l_uint32>(random()); }),
                 IFF_PNG);
         }},
        {"noise PNG 1-bit 3840x2160",
         [] {
             std::mt19937 random(20261220);
             return encoded(
                 oneBitPattern(3840, 2160, [&random](l_int32, l_int32) { return static_cast<l_uint32>(random()); }),
                 IFF_PNG);
         }},
        {"noise PNG 1-bit 7071x6600 (line limit)",
         [] {
             std::mt19937 random(20261221);
             return encoded(
                 oneBitPattern(kUnder, 6600, [&random](l_int32, l_int32) { return static_cast<l_uint32>(random()); }),
                 IFF_PNG);
         }},
        {"noise PNG grey 1920x1080", [] { return encoded(greyNoise(1920, 1080), IFF_PNG); }},
        {"noise JPEG grey 3840x2160", [] { return encoded(greyNoise(3840, 2160), IFF_JFIF_JPEG); }},
        // Stripes one pixel wide, across and along.
        {"stripes PNG 1-bit rows 1920x1080",
         [] {
             return encoded(oneBitPattern(1920, 1080, [](l_int32 y, l_int32) { return y % 2 != 0 ? ~0U : 0U; }),
                            IFF_PNG);
         }},
        {"stripes PNG 1-bit columns 1920x1080",
         [] { return encoded(oneBitPattern(1920, 1080, [](l_int32, l_int32) { return 0xAAAAAAAAU; }), IFF_PNG); }},
        // Blank pictures, up to the cap and over it.
        {"blank PNG grey 1920x1080", [] { return encoded(blank(1920, 1080, 8), IFF_PNG); }},
        {"blank PNG grey 3840x2160", [] { return encoded(blank(3840, 2160, 8), IFF_PNG); }},
        {"blank PNG grey 7071x7071", [=] { return encoded(blank(kUnder, kUnder, 8), IFF_PNG); }},
        {"blank PNG grey 7072x7072", [=] { return encoded(blank(kOver, kOver, 8), IFF_PNG); }},
        {"blank PNG grey 16384x3051", [] { return encoded(blank(16384, 3051, 8), IFF_PNG); }},
        // Pages of text and digits, tiled from the test pictures (a word, clock times, a time with PM).
        {"text page 1920x1080",
         [] {
             return encoded(
                 tiledPage(1920, 1080, {"tests/fixtures/clock/word.png", "tests/fixtures/clock/time_with_pm.png"}),
                 IFF_PNG);
         }},
        {"text page 3840x2160",
         [] {
             return encoded(
                 tiledPage(3840, 2160, {"tests/fixtures/clock/word.png", "tests/fixtures/clock/time_with_pm.png"}),
                 IFF_PNG);
         }},
        {"digits page 1920x1080",
         [] {
             return encoded(tiledPage(1920, 1080,
                                      {"tests/fixtures/clock/time_12_34.png", "tests/fixtures/clock/time_1_02_5.png",
                                       "tests/fixtures/clock/time_minus_3_05.png"}),
                            IFF_PNG);
         }},
        {"digits page 3840x2160",
         [] {
             return encoded(tiledPage(3840, 2160,
                                      {"tests/fixtures/clock/time_12_34.png", "tests/fixtures/clock/time_1_02_5.png",
                                       "tests/fixtures/clock/time_minus_3_05.png"}),
                            IFF_PNG);
         }},
        {"100 clocks on 100 lines",
         [] {
             return encoded(stacked(std::vector<std::pair<std::string, int>>(100, {"examples/pictures/clock.png", 1})),
                            IFF_PNG);
         }},
        // Real dense text: lines of words and numbers in a 5x7 bitmap font, two pixels a dot.
        {"dense text 1920x1080", [] { return trr::testing::denseTextPage(1920, 1080, 2, 1); }},
        {"dense text 3840x2160", [] { return trr::testing::denseTextPage(3840, 2160, 2, 2); }},
        {"a clock under 60 lines of dense text",
         [] { return trr::testing::pictureUnderDenseText(60, "examples/pictures/clock.png"); }},
        {"noise PNG 1-bit 2000x2000",
         [] { return trr::testing::texturePicture(trr::testing::Texture::OneBitNoise, 2000, 2000, 1, 7); }},
        {"noise PNG grey 2000x2000",
         [] { return trr::testing::texturePicture(trr::testing::Texture::GreyNoise, 2000, 2000, 1, 8); }},
        {"grain PNG grey 1920x1080",
         [] { return trr::testing::texturePicture(trr::testing::Texture::Grain, 1920, 1080, 1, 9); }},
        {"grain PNG grey 3840x2160",
         [] { return trr::testing::texturePicture(trr::testing::Texture::Grain, 3840, 2160, 1, 10); }},
        {"a clock under 60 lines of text",
         [] {
             std::vector<std::pair<std::string, int>> lines(60, {"tests/fixtures/clock/word.png", 6});
             lines.emplace_back("examples/pictures/clock.png", 1);
             return encoded(stacked(lines), IFF_PNG);
         }},
    };
    return pictures;
}

/// `--name=VALUE` among the arguments, or `fallback`.
std::string option(int argc, char** argv, const std::string& name, const std::string& fallback) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            return argv[i] + prefix.size();
        }
    }
    return fallback;
}

/// The short form of a response: "failure", "N candidates", or the line itself when it is neither.
std::string shortResponse(const std::string& line) {
    if (line == trr::testing::kFailureResponse) {
        return "failure";
    }
    const std::optional<trr::testing::WorkerResponse> response = trr::testing::parseResponse(line);
    if (!response || response->failed) {
        return "unexpected: " + line.substr(0, 40);
    }
    const std::size_t count = response->candidates.size();
    return std::to_string(count) + (count == 1 ? " candidate" : " candidates");
}

/// The picture's size as its header declares it, for the table (0 x 0 when the header is unreadable).
std::string declaredSize(const std::string& bytes) {
    l_int32 width = 0;
    l_int32 height = 0;
    l_int32 format = 0;
    findFileFormatBuffer(reinterpret_cast<const l_uint8*>(bytes.data()), &format);
    if (format == IFF_GIF || format == IFF_BMP) {  // their header readers decode the whole picture
        return "-";
    }
    pixReadHeaderMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size(), nullptr, &width, &height, nullptr,
                     nullptr, nullptr);
    const bool over = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
                          trr::platform::detail::kMaxPicturePixels ||
                      static_cast<std::uint64_t>(std::max(width, height)) > trr::platform::detail::kMaxPictureSide;
    return std::to_string(width) + "x" + std::to_string(height) + (over ? " over" : "");
}

void printRow(const std::string& name, const std::string& size, std::size_t bytes, const std::string& response,
              double seconds, long peakKilobytes) {
    std::printf("%-36s %-17s %10zu  %-16s %9.3f %9.1f\n", name.c_str(), size.c_str(), bytes, response.c_str(), seconds,
                static_cast<double>(peakKilobytes) / 1024.0);
    std::fflush(stdout);
}

/// `name` as a file name: its letters and digits, with a dash for each run of anything else.
std::string fileNameOf(const std::string& name) {
    std::string file;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            file += c;
        } else if (!file.empty() && file.back() != '-') {
            file += '-';
        }
    }
    return file + ".jsonl";
}

}  // namespace

int main(int argc, char** argv) {
    setMsgSeverity(L_SEVERITY_NONE);
    const std::string worker = option(argc, argv, "worker", TRR_WORKER_PATH);
    const std::string saveFolder = option(argc, argv, "save", "");
    std::vector<char*> arguments = {argv[0]};
    std::string workerArgument = "--worker=" + worker;
    arguments.push_back(workerArgument.data());
    trr::testing::setWorkerPathFromArgs(static_cast<int>(arguments.size()), arguments.data());
    std::string filter;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0) {
            filter = argv[i];
        }
    }

    // One core for the worker, as a host's worker shares the machine: the first this process may use, or --cpu.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    int cpu = std::stoi(option(argc, argv, "cpu", "-1"));
    for (int i = 0; cpu < 0 && i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &allowed)) {
            cpu = i;
        }
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0) {
        std::perror("sched_setaffinity");
        return 1;
    }

    if (::chdir(TRR_SOURCE_DIR) != 0) {  // the tiny pictures that lying headers start from
        std::perror("chdir");
        return 1;
    }
    const std::string clock = trr::testing::readFile("examples/pictures/clock.png");
    const std::string clockLine = trr::testing::requestLineFor(clock) + "\n";
    std::printf("worker %s on cpu %d; cap %llu pixels, %llu a side\n", worker.c_str(), cpu,
                static_cast<unsigned long long>(trr::platform::detail::kMaxPicturePixels),
                static_cast<unsigned long long>(trr::platform::detail::kMaxPictureSide));
    std::printf("%-36s %-17s %10s  %-16s %9s %9s\n", "picture", "header size", "bytes", "response", "seconds",
                "peak MB");

    const trr::testing::WorkerRun alone = trr::testing::runWorkerProcess(clockLine, 1);
    const std::vector<std::string> aloneLines = trr::testing::responseLines(alone.standardOutput);
    printRow("clock picture alone (model loading)", "160x48", clock.size(),
             aloneLines.size() == 1 ? shortResponse(aloneLines[0]) : "no single response",
             alone.responseSeconds.empty() ? -1.0 : alone.responseSeconds[0], alone.peakResidentKilobytes);

    for (const HostilePicture& picture : hostilePictures()) {
        if (!filter.empty() && picture.name.find(filter) == std::string::npos) {
            continue;
        }
        const std::string bytes = picture.make();
        const std::string line = trr::testing::requestLineFor(bytes);
        if (line.size() >= 8'000'000) {
            std::printf("%-36s request line of %zu bytes is over the line limit; not sent\n", picture.name.c_str(),
                        line.size());
            continue;
        }
        if (!saveFolder.empty()) {
            std::ofstream(saveFolder + "/" + fileNameOf(picture.name), std::ios::binary) << line << "\n";
        }
        const trr::testing::WorkerRun run = trr::testing::runWorkerProcess(clockLine + line + "\n", 2);
        const std::vector<std::string> lines = trr::testing::responseLines(run.standardOutput);
        const bool answered = lines.size() == 2 && run.responseSeconds.size() == 2;
        printRow(picture.name, declaredSize(bytes), bytes.size(),
                 answered ? shortResponse(lines[1]) : "no response (exit " + std::to_string(run.exitStatus) + ")",
                 answered ? run.responseSeconds[1] - run.responseSeconds[0] : -1.0, run.peakResidentKilobytes);
    }
    return 0;
}
