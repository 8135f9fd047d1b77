// Times our own inference of the first network on lines of several widths, on one thread: microseconds a
// line and a column, the median and the fastest of many runs (the fastest is the steadier figure on a busy
// machine), for each kernel. Usage: trr_network_bench [runs [width...]]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "clock_text/own_inference.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::stoi(argv[1])) : 200;
    std::vector<int> widths{48, 96, 160, 256, 400, 800};
    if (argc > 2) {
        widths.clear();
        for (int i = 2; i < argc; ++i) {
            widths.push_back(std::max(4, std::stoi(argv[i])) / 4 * 4);
        }
    }
    std::ifstream file(TRR_CLOCKNET_WEIGHTS, std::ios::binary);
    const std::vector<std::uint8_t> weights{std::istreambuf_iterator<char>(file), {}};
    constexpr int kRows = 32;
    std::mt19937 random(20261219);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same lines on every run
    std::uniform_real_distribution<float> grey(-0.5F, 0.5F);
    for (const auto& [kernel, name] : {std::pair{trr::clock_text::OwnKernel::Fastest, "fastest"},
                                       std::pair{trr::clock_text::OwnKernel::Avx2, "AVX2"},
                                       std::pair{trr::clock_text::OwnKernel::Portable, "portable"}}) {
        const auto network = trr::clock_text::loadOwnInference(weights, kernel);
        if (!network) {
            std::printf("cannot load %s\n", TRR_CLOCKNET_WEIGHTS);
            return 1;
        }
        for (const int width : widths) {
            std::vector<float> line(static_cast<std::size_t>(kRows) * width);
            for (float& value : line) {
                value = grey(random);
            }
            std::vector<double> micros;
            for (int run = 0; run < runs; ++run) {
                std::vector<float> input = line;
                int steps = 0;
                const auto start = std::chrono::steady_clock::now();
                (void)network->score(input, kRows, width, steps);
                micros.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            }
            std::sort(micros.begin(), micros.end());
            const double median = micros[static_cast<std::size_t>(runs / 2)];
            std::printf("%-8s width %4d: median %8.1f us a line, fastest %8.1f us, %6.2f us a column\n", name, width,
                        median, micros.front(), micros.front() / width);
        }
    }
    return 0;
}
