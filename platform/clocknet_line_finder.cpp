#include "platform/clocknet_line_finder.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace trr::platform {
namespace {

/// Below this difference between the mean grey of ink and background, the picture holds no text we could read.
constexpr double kMinContrast = 16;
/// Items of one row join into one line when the gap between them is at most this many line heights.
constexpr double kJoinGapInHeights = 0.6;
/// Two boxes are in one row when their vertical overlap is at least this share of the lower one's height.
constexpr double kMinRowOverlap = 0.5;
/// A line whose tallest piece of ink is lower than this is noise, not text.
constexpr int kMinTextHeight = 5;
/// Beyond this many pieces of ink the picture is texture; the largest pieces are kept.
constexpr std::size_t kMaxComponents = 4000;

/// The grey level that best splits the picture into two classes (Otsu's method), with both class means.
struct Split {
    int threshold = 0;
    double darkMean = 0;
    double lightMean = 0;
};

Split otsuSplit(const GreyView& grey) {
    std::array<double, 256> histogram{};
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            histogram[grey.at(x, y)] += 1;
        }
    }
    double total = 0;
    double weightedTotal = 0;
    for (int level = 0; level < 256; ++level) {
        total += histogram[level];
        weightedTotal += level * histogram[level];
    }
    Split best;
    double bestVariance = -1;
    double darkCount = 0;
    double darkSum = 0;
    for (int level = 0; level < 255; ++level) {
        darkCount += histogram[level];
        darkSum += level * histogram[level];
        const double lightCount = total - darkCount;
        if (darkCount == 0 || lightCount == 0) {
            continue;
        }
        const double darkMean = darkSum / darkCount;
        const double lightMean = (weightedTotal - darkSum) / lightCount;
        const double variance = darkCount * lightCount * (darkMean - lightMean) * (darkMean - lightMean);
        if (variance > bestVariance) {
            bestVariance = variance;
            best = Split{level, darkMean, lightMean};
        }
    }
    return best;
}

/// True where a pixel is ink: on the other side of the split from the class that holds most of the border.
std::vector<std::uint8_t> inkMask(const GreyView& grey, int threshold) {
    std::size_t darkBorder = 0;
    std::size_t border = 0;
    auto countBorder = [&](int x, int y) {
        ++border;
        darkBorder += grey.at(x, y) <= threshold ? 1 : 0;
    };
    for (int x = 0; x < grey.width; ++x) {
        countBorder(x, 0);
        countBorder(x, grey.height - 1);
    }
    for (int y = 1; y + 1 < grey.height; ++y) {
        countBorder(0, y);
        countBorder(grey.width - 1, y);
    }
    const bool inkIsLight = 2 * darkBorder >= border;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            const bool light = grey.at(x, y) > threshold;
            mask[static_cast<std::size_t>(y) * grey.width + x] = light == inkIsLight ? 1 : 0;
        }
    }
    return mask;
}

struct Component {
    PixelBox box;
    int pixelCount = 0;
};

/// The 8-connected pieces of ink; `mask` is cleared on the way.
std::vector<Component> connectedComponents(std::vector<std::uint8_t>& mask, int width, int height) {
    std::vector<Component> components;
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start) {
        if (mask[start] == 0) {
            continue;
        }
        Component component{{start % width, start / width, start % width + 1, start / width + 1}, 0};
        mask[start] = 0;
        stack.push_back(start);
        while (!stack.empty()) {
            const int index = stack.back();
            stack.pop_back();
            const int x = index % width;
            const int y = index / width;
            ++component.pixelCount;
            component.box.left = std::min(component.box.left, x);
            component.box.right = std::max(component.box.right, x + 1);
            component.box.top = std::min(component.box.top, y);
            component.box.bottom = std::max(component.box.bottom, y + 1);
            for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const int neighbour = ny * width + nx;
                    if (mask[neighbour] != 0) {
                        mask[neighbour] = 0;
                        stack.push_back(neighbour);
                    }
                }
            }
        }
        components.push_back(component);
    }
    return components;
}

bool containsCentreOf(const PixelBox& outer, const PixelBox& inner) {
    const int cx2 = inner.left + inner.right;
    const int cy2 = inner.top + inner.bottom;
    return 2 * outer.left <= cx2 && cx2 <= 2 * outer.right && 2 * outer.top <= cy2 && cy2 <= 2 * outer.bottom &&
           outer.width() * outer.height() > inner.width() * inner.height();
}

/// Drops noise and the ink that is not text: single pixels, frames and badges that enclose other pieces,
/// and pieces that span nearly the whole picture.
std::vector<Component> textComponents(std::vector<Component> components, int width, int height) {
    std::erase_if(components, [&](const Component& c) {
        return c.pixelCount < 2 || (c.box.width() > 0.9 * width && c.box.height() > 0.9 * height);
    });
    if (components.size() > kMaxComponents) {
        std::nth_element(components.begin(), components.begin() + kMaxComponents, components.end(),
                         [](const Component& a, const Component& b) { return a.pixelCount > b.pixelCount; });
        components.resize(kMaxComponents);
    }
    std::vector<bool> encloses(components.size(), false);
    for (std::size_t i = 0; i < components.size(); ++i) {
        int inside = 0;
        for (std::size_t j = 0; j < components.size() && inside < 2; ++j) {
            if (i != j && containsCentreOf(components[i].box, components[j].box)) {
                ++inside;
            }
        }
        encloses[i] = inside >= 2;
    }
    std::vector<Component> kept;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (!encloses[i]) {
            kept.push_back(components[i]);
        }
    }
    return kept;
}

int verticalOverlap(const PixelBox& a, const PixelBox& b) {
    return std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
}

bool sameRow(const PixelBox& a, const PixelBox& b) {
    return verticalOverlap(a, b) >= kMinRowOverlap * std::min(a.height(), b.height());
}

/// Whether two boxes of ink belong to one line: one row, and a gap no wider than the join limit.
bool joins(const PixelBox& a, const PixelBox& b) {
    if (!sameRow(a, b)) {
        return false;
    }
    const int gap = std::max(a.left, b.left) - std::min(a.right, b.right);
    return gap <= kJoinGapInHeights * std::max(a.height(), b.height());
}

PixelBox unite(const PixelBox& a, const PixelBox& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

struct Line {
    PixelBox box;
    int tallestPiece = 0;
};

std::vector<Line> groupIntoLines(std::vector<Component> components) {
    std::sort(components.begin(), components.end(),
              [](const Component& a, const Component& b) { return a.box.left < b.box.left; });
    std::vector<Line> lines;
    for (const Component& component : components) {
        Line* best = nullptr;
        int bestOverlap = 0;
        for (Line& line : lines) {
            const int overlap = verticalOverlap(line.box, component.box);
            if (joins(line.box, component.box) && overlap > bestOverlap) {
                best = &line;
                bestOverlap = overlap;
            }
        }
        if (best == nullptr) {
            lines.push_back(Line{component.box, component.box.height()});
        } else {
            best->box = unite(best->box, component.box);
            best->tallestPiece = std::max(best->tallestPiece, component.box.height());
        }
    }
    // A line that grew may now reach one that was started apart from it.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < lines.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < lines.size() && !merged; ++j) {
                if (joins(lines[i].box, lines[j].box)) {
                    lines[i].box = unite(lines[i].box, lines[j].box);
                    lines[i].tallestPiece = std::max(lines[i].tallestPiece, lines[j].tallestPiece);
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    return lines;
}

/// Rows from top to bottom, each from left to right.
std::vector<PixelBox> inReadingOrder(std::vector<PixelBox> boxes) {
    std::sort(boxes.begin(), boxes.end(),
              [](const PixelBox& a, const PixelBox& b) { return a.top + a.bottom < b.top + b.bottom; });
    std::vector<PixelBox> ordered;
    std::size_t rowStart = 0;
    while (rowStart < boxes.size()) {
        std::size_t rowEnd = rowStart + 1;
        while (rowEnd < boxes.size() && sameRow(boxes[rowStart], boxes[rowEnd])) {
            ++rowEnd;
        }
        std::sort(boxes.begin() + static_cast<std::ptrdiff_t>(rowStart),
                  boxes.begin() + static_cast<std::ptrdiff_t>(rowEnd),
                  [](const PixelBox& a, const PixelBox& b) { return a.left < b.left; });
        ordered.insert(ordered.end(), boxes.begin() + static_cast<std::ptrdiff_t>(rowStart),
                       boxes.begin() + static_cast<std::ptrdiff_t>(rowEnd));
        rowStart = rowEnd;
    }
    return ordered;
}

}  // namespace

std::vector<PixelBox> findTextLines(const GreyView& grey) {
    if (grey.width < 2 || grey.height < 2) {
        return {};
    }
    const Split split = otsuSplit(grey);
    if (split.lightMean - split.darkMean < kMinContrast) {
        return {};
    }
    std::vector<std::uint8_t> mask = inkMask(grey, split.threshold);
    std::vector<Component> components =
        textComponents(connectedComponents(mask, grey.width, grey.height), grey.width, grey.height);
    std::vector<PixelBox> boxes;
    for (const Line& line : groupIntoLines(std::move(components))) {
        if (line.tallestPiece >= kMinTextHeight) {
            boxes.push_back(line.box);
        }
    }
    return inReadingOrder(std::move(boxes));
}

}  // namespace trr::platform
