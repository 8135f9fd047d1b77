#include "clock_text/looks.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace trr::clock_text {

std::vector<PixelBox> tallestInOrder(std::vector<PixelBox> lines) {
    if (lines.size() <= kMaxLinesRead) {
        return lines;
    }
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a].height() > lines[b].height(); });
    order.resize(kMaxLinesRead);
    std::sort(order.begin(), order.end());
    std::vector<PixelBox> kept;
    kept.reserve(order.size());
    for (const std::size_t index : order) {
        kept.push_back(lines[index]);
    }
    return kept;
}

PixelBox withInkOfTheFirstLook(PixelBox line, const std::vector<PixelBox>& firstLines) {
    const PixelBox found = line;
    const double tolerance = kSameRowShare * found.height();
    for (const PixelBox& first : firstLines) {
        const bool sameRow =
            std::abs(first.top - found.top) <= tolerance && std::abs(first.bottom - found.bottom) <= tolerance;
        const bool reachesIn = first.left < found.right && found.left < first.right;
        if (sameRow && reachesIn) {
            line.left = std::min(line.left, first.left);
            line.right = std::max(line.right, first.right);
        }
    }
    return line;
}

}  // namespace trr::clock_text
