#include "clock_text/looks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace trr::clock_text {

bool holdsMoreThanTwoLevels(const GreyView& grey) {
    const std::size_t size = static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height);
    const std::uint8_t* const end = grey.pixels + size;
    if (size == 0) {
        return false;
    }
    const std::uint8_t first = grey.pixels[0];
    const std::uint8_t* other = std::find_if(grey.pixels, end, [first](std::uint8_t level) { return level != first; });
    if (other == end) {
        return false;
    }
    const std::uint8_t second = *other;
    return std::find_if(other, end, [=](std::uint8_t level) { return level != first && level != second; }) != end;
}

double overlapOf(const PixelBox& a, const PixelBox& b) {
    const int width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    const double both = static_cast<double>(width) * height;
    const double either =
        static_cast<double>(a.width()) * a.height() + static_cast<double>(b.width()) * b.height() - both;
    return both / either;
}

TextLine withInkOfTheFirstLook(TextLine line, const std::vector<TextLine>& firstLines) {
    const PixelBox found = line.box;
    const double tolerance = kSameRowShare * found.height();
    for (const TextLine& firstLine : firstLines) {
        const PixelBox& first = firstLine.box;
        const bool sameRow =
            std::abs(first.top - found.top) <= tolerance && std::abs(first.bottom - found.bottom) <= tolerance;
        const bool reachesIn = first.left < found.right && found.left < first.right;
        if (sameRow && reachesIn) {
            line.box.left = std::min(line.box.left, first.left);
            line.box.right = std::max(line.box.right, first.right);
            line.holdsColonMark = line.holdsColonMark || firstLine.holdsColonMark;
        }
    }
    return line;
}

bool isFoundAgain(const PixelBox& found, const PixelBox& readBefore) {
    const auto near = [](int a, int b) { return std::abs(a - b) <= kFoundAgainSlack; };
    return near(found.left, readBefore.left) && near(found.top, readBefore.top) &&
           near(found.right, readBefore.right) && near(found.bottom, readBefore.bottom);
}

}  // namespace trr::clock_text
