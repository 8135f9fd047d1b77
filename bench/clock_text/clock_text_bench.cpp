// Times the stages of the clock-text recognizer over a folder of pictures, in process, on one thread:
// finding the text lines, and reading them with the network (our own inference). Prints medians and 95th
// percentiles.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clock_text/line_finding.h"
#include "clock_text/line_reading.h"
#include "platform/decoded_image.h"

namespace {

using Clock = std::chrono::steady_clock;

// Loads the network into a list of engines, then takes one of two paths. In a readings mode it
// goes through the folder once, in name order, and prints the boxes found and the texts read in
// them; otherwise it makes two passes over the small .png and .jpg pictures and reports the times
// of the second. On both paths a file is decoded, line finding turns its grey pixels into boxes,
// and the engine's reader gets the same grey view with one box at a time.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the values by copy, so sorting leaves the caller's list in its order. Both figures are
// picked by index without averaging: 200 values give indexes 100 and 190, and a single value gives
// index 0 twice. The early return keeps those indexes valid, since an empty list has no element 0.
void printFigure(const char* name, std::vector<double> values) {
    if (values.empty()) {
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-28s median %7.3f ms   p95 %7.3f ms   (%zu)\n", name, values[values.size() / 2],
                values[values.size() * 95 / 100], values.size());
}

}  // namespace

// One loaded network with its results. Both lists get one entry for each line read and are cleared
// together, so equal indexes mean the same line.
struct Engine {
    const char* name;
    std::unique_ptr<trr::clock_text::LineReader> network;
    std::vector<double> perLine;
    std::vector<std::string> readings;
};

int main(int argc, char** argv) {
    // --readings: print what the network reads in each line of each picture instead of timing it;
    // --readings-three: the same for the lines found with the ink split in three classes
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool printReadings = mode == "--readings" || mode == "--readings-three";
    const trr::clock_text::InkSplit inkSplit =
        mode == "--readings-three" ? trr::clock_text::InkSplit::ThreeClasses : trr::clock_text::InkSplit::TwoClasses;
    // A mode word pushes the folder to the second argument. Without one, the first argument is the
    // folder itself, which is why mode may hold a path that matches neither flag.
    const int folderArgument = printReadings ? 2 : 1;
    const std::filesystem::path folder = argc > folderArgument ? argv[folderArgument] : TRR_BENCH_PICTURES;
    std::vector<Engine> engines;
    for (const auto& [name, path] : {std::pair{"own inference", TRR_CLOCKNET_WEIGHTS}}) {
        const auto loadStart = Clock::now();
        auto network = trr::clock_text::LineReader::load(path);
        if (!network) {
            std::printf("%s: cannot load %s\n", name, path);
            continue;
        }
        std::printf("%s: network loaded in %.1f ms\n", name, millisecondsSince(loadStart));
        engines.push_back(Engine{name, std::move(network), {}, {}});
    }
    // A network that fails to load is skipped above, so the list can end up empty; stopping here
    // is what lets the readings path call engines.front().
    if (engines.empty()) {
        return 1;
    }

    if (printReadings) {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            paths.push_back(entry.path());
        }
        // Directory iteration has no specified order; sorting makes the output of two runs
        // comparable line by line.
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            std::ifstream file(path, std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
            auto image = trr::platform::decodeImage(bytes);
            if (!image) {
                continue;
            }
            const trr::clock_text::GreyView view{image->greyPixels().data(), image->width(), image->height()};
            std::printf("%s", path.filename().c_str());
            for (const auto& line : trr::clock_text::findTextLines(view, inkSplit)) {
                std::printf("  [%d,%d %dx%d]", line.left, line.top, line.width(), line.height());
                for (const auto& item : engines.front().network->readLine(view, line)) {
                    std::printf(" \"%s\" %.3f", item.text.c_str(), static_cast<double>(item.confidence));
                }
            }
            std::printf("\n");
        }
        return 0;
    }

    std::vector<double> finding;
    std::size_t lineCount = 0;
    for (int round = 0; round < 2; ++round) {  // the first round warms up
        // Everything gathered is reset at the start of a round, so the figures printed at the end
        // come from the second round alone.
        finding.clear();
        for (Engine& engine : engines) {
            engine.perLine.clear();
            engine.readings.clear();
        }
        lineCount = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const auto extension = entry.path().extension();
            if (extension != ".png" && extension != ".jpg") {
                continue;
            }
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
            auto image = trr::platform::decodeImage(bytes);
            // The limit is on the area, 40,000 pixels, not on each side: 800x50 passes as well as
            // 400x100.
            if (!image || image->width() * image->height() > 400 * 100) {
                continue;
            }
            // The clock starts after decoding but before greyPixels(), so the figure covers
            // getting the grey pixels and finding the lines, not reading or decoding the file.
            const auto start = Clock::now();
            const trr::clock_text::GreyView view{image->greyPixels().data(), image->width(), image->height()};
            const auto lines = trr::clock_text::findTextLines(view);
            finding.push_back(millisecondsSince(start));
            lineCount += lines.size();
            for (Engine& engine : engines) {
                for (const auto& line : lines) {
                    const auto lineStart = Clock::now();
                    std::string items;
                    for (const auto& item : engine.network->readLine(view, line)) {
                        items += item.text + "\n";
                    }
                    engine.readings.push_back(std::move(items));
                    // Taken after the texts are joined and stored, so that small cost counts in
                    // the line's time too.
                    engine.perLine.push_back(millisecondsSince(lineStart));
                }
            }
        }
    }
    std::printf("pictures of at most 400x100 pixels in %s: %zu, with %zu lines\n", folder.c_str(), finding.size(),
                lineCount);
    printFigure("grey + line finding", finding);
    for (const Engine& engine : engines) {
        const std::string name = std::string("one line, ") + engine.name;
        printFigure(name.c_str(), engine.perLine);
    }
    return 0;
}
