#include "clock_text/looks.h"

#include <algorithm>
#include <cstdlib>

namespace trr::clock_text {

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

}  // namespace trr::clock_text
