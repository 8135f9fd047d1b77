// The clock-text line finder over any grey picture, with the ink split in two classes and in three, and the
// 3x3 median that a later look finds lines on. Every box must lie inside the picture and be at least as
// wide as it is high; the median must be the median of each pixel's neighbourhood.
//
// Input: the first byte is the picture's width less one; the bytes after it are its grey pixels, row by row
// (a last row that is not whole is left out).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "clock_text/line_finding.h"
#include "fuzz/fuzz_support.h"

namespace {

[[noreturn]] void fail(const char* what) {
    (void)std::fprintf(stderr, "line finder rule broken: %s\n", what);
    std::abort();
}

void checkLines(const trr::clock_text::GreyView& grey, trr::clock_text::InkSplit inkSplit) {
    for (const trr::clock_text::PixelBox& box : trr::clock_text::findTextLines(grey, inkSplit)) {
        if (box.left < 0 || box.top < 0 || box.right > grey.width || box.bottom > grey.height) {
            fail("box outside the picture");
        }
        if (box.width() <= 0 || box.height() <= 0 || box.width() < box.height()) {
            fail("box empty or narrower than high");
        }
    }
}

void checkMedian(const trr::clock_text::GreyView& grey) {
    const std::vector<std::uint8_t> median = trr::clock_text::medianOf3x3(grey).pixels;
    if (median.size() != static_cast<std::size_t>(grey.width) * grey.height) {
        fail("median of another size");
    }
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            std::array<std::uint8_t, 9> window{};
            std::size_t n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    window[n++] =
                        grey.at(std::clamp(x + dx, 0, grey.width - 1), std::clamp(y + dy, 0, grey.height - 1));
                }
            }
            std::nth_element(window.begin(), window.begin() + 4, window.end());
            if (median[static_cast<std::size_t>(y) * grey.width + x] != window[4]) {
                fail("median differs from the neighbourhood's");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    trr::fuzzing::keepSanitizerReportsVisible();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const int width = data[0] + 1;
    const int height = static_cast<int>((size - 1) / static_cast<std::size_t>(width));
    if (height < 1) {
        return 0;
    }
    const trr::clock_text::GreyView grey{data + 1, width, height};
    checkLines(grey, trr::clock_text::InkSplit::TwoClasses);
    checkLines(grey, trr::clock_text::InkSplit::ThreeClasses);
    checkMedian(grey);
    return 0;
}
