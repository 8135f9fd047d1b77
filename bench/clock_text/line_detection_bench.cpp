// How long the line detector takes over pictures of a few sizes, on one core:
//   build-dir/bench/clock_text/trr_line_detection_bench [weights-file]
// (models/linedet.weights by default). Prints milliseconds per picture, the median of several runs.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "clock_text/line_detection.h"

// Loads the detector once, then for each of four sizes makes one picture of random grey noise and
// runs the detector on it 15 times. The weights and pixels are ready before the clock starts, so
// only detection is timed.
int main(int argc, char** argv) {
    std::ifstream file(argc > 1 ? argv[1] : TRR_LINE_DETECTOR_WEIGHTS, std::ios::binary);
    const std::vector<std::uint8_t> weights{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto detector = trr::clock_text::loadLineDetector(weights);
    if (!detector) {
        std::fprintf(stderr, "not a line detector's weights file\n");
        return 1;
    }
    struct Size {
        int width;
        int height;
    };
    // The fixed seed gives the same pixels on every run of the program. The sizes share one
    // generator, so adding or reordering them changes the noise of those that follow.
    std::mt19937 random(1);
    for (const Size size : {Size{100, 40}, Size{400, 100}, Size{800, 300}, Size{1920, 1080}}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * size.height);
        for (std::uint8_t& pixel : pixels) {
            pixel = static_cast<std::uint8_t>(random() % 256);
        }
        const trr::clock_text::GreyView view{pixels.data(), size.width, size.height};
        std::vector<double> times;
        std::size_t lines = 0;
        for (int run = 0; run < 15; ++run) {
            const auto start = std::chrono::steady_clock::now();
            // Summed over the runs and divided by 15 when printed, so 60 lines in total show as 4;
            // the divisor must match the loop's count.
            lines += trr::clock_text::detectTextLines(view, *detector).size();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        // Only the middle element has to be in its sorted place: index 7 of 15.
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        std::printf("%5d x %4d: %8.3f ms (%zu lines)\n", size.width, size.height, times[times.size() / 2], lines / 15);
    }
    return 0;
}
