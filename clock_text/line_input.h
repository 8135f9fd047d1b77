#pragma once

// The network's input from a line box: the box with its margins, scaled to the height the networks were
// trained on, as the training pictures were made.

#include <vector>

#include "clock_text/grey_image.h"

namespace trr::clock_text {

/// The height of the lines the network was trained on; lines are scaled to it, keeping their aspect.
inline constexpr int kLineHeight = 32;
/// Input columns per output step; the input width is padded to a multiple of it.
inline constexpr int kWidthStep = 4;

/// Where the ink box lies in the network's input, in input columns, and how input columns map back to the
/// picture's.
struct InkSpan {
    double left = 0;
    double right = 0;
    double height = 0;
    int cropLeft = 0;
    double scale = 1;

    [[nodiscard]] double pictureColumn(double inputColumn) const { return cropLeft + inputColumn / scale; }
};

/// The network's input for the line in `box`: the box with its margins (`leftMargin` and `rightMargin` in
/// ink heights), scaled to kLineHeight rows, its grey levels stretched to -0.5..0.5, and padded on the right
/// with its last column to a multiple of kWidthStep. Sets where the ink lies in it.
std::vector<float> lineInput(const GreyView& grey, const PixelBox& box, double leftMargin, double rightMargin,
                             int& inputWidth, InkSpan& ink);

}  // namespace trr::clock_text
