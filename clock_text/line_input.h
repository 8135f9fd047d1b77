#pragma once

// The network's input from a line box: the box with its margins, scaled to the height the networks were
// trained on, as the training pictures were made.

#include <limits>
#include <optional>
#include <vector>

#include "clock_text/grey_image.h"
#include "imaging/otsu_split.h"

namespace trr::clock_text {

/// The height of the lines the network was trained on; lines are scaled to it, keeping their aspect.
inline constexpr int kLineHeight = 32;
/// Input columns per output step; the input width is padded to a multiple of it.
inline constexpr int kWidthStep = 4;
/// The margin added above and below the ink box before scaling, in ink heights, as in training.
inline constexpr double kVerticalMargin = 0.15;

/// The counts of the grey levels in `box` of `grey`, which must lie inside it.
imaging::GreyHistogram histogramIn(const GreyView& grey, const PixelBox& box);

/// The grey around a line: its background's level and on which side of it the ink lies.
struct LineGrey {
    double background = 0;
    bool inkIsDark = true;
};

/// The grey around the line in `box` of `grey`: of the two Otsu classes of the grey around the box, with its
/// vertical margin on every side, the ink is the one that holds less of that margin's rim (the box is tight
/// around the ink, and bold glyphs may fill much of its own rim), and the background's level is the other's
/// mean. Nullopt when the grey has one level.
std::optional<LineGrey> lineGreyAround(const GreyView& grey, const PixelBox& box);

/// Where the ink box lies in the network's input, in input columns, and how input columns map back to the
/// picture's.
struct InkSpan {
    double left = 0;
    double right = 0;
    double height = 0;  ///< of the line's main part
    int cropLeft = 0;
    double scale = 1;
    /// Where a smaller end (see smallerEndOf) starts in the input, and its own mapping; none by default.
    double smallerStart = std::numeric_limits<double>::infinity();
    int smallerCropLeft = 0;
    double smallerScale = 1;

    [[nodiscard]] double pictureColumn(double inputColumn) const {
        return inputColumn < smallerStart ? cropLeft + inputColumn / scale
                                          : smallerCropLeft + (inputColumn - smallerStart) / smallerScale;
    }
    [[nodiscard]] bool operator==(const InkSpan&) const = default;
};

/// A line whose last part is drawn smaller than the rest, standing on the same baseline or near it.
struct SmallerEnd {
    PixelBox main;     ///< the ink before it, to where the two meet
    PixelBox smaller;  ///< its ink, from where the two meet
};

/// The smaller end of the line in `box` of `grey` ("8:56" with ".8" drawn small): the ink after the last
/// column of ink that reaches near the box's top, when it is a sizeable share of the box's height. Nullopt
/// when the line has none. The two parts meet midway in the gap between them.
std::optional<SmallerEnd> smallerEndOf(const GreyView& grey, const PixelBox& box);

/// The network's input for the line in `box`: the box with its margins (`leftMargin` and `rightMargin` in
/// ink heights), scaled to kLineHeight rows, its grey levels stretched to -0.5..0.5, and padded on the right
/// with its last column to a multiple of kWidthStep. A smaller end (smallerEndOf) is scaled to kLineHeight
/// rows on its own and follows the main part. Sets where the ink lies in it.
std::vector<float> lineInput(const GreyView& grey, const PixelBox& box, double leftMargin, double rightMargin,
                             int& inputWidth, InkSpan& ink);

/// The network's input for a line: kLineHeight rows of `width` floats, and where the ink lies in it.
struct LineInput {
    std::vector<float> values;
    int width = 0;
    InkSpan ink;

    [[nodiscard]] bool operator==(const LineInput&) const = default;
};

/// lineInput of a line whose smaller end, `smallerEnd`, is known already (a line read at several margins).
LineInput lineInputWith(const GreyView& grey, const PixelBox& box, const std::optional<SmallerEnd>& smallerEnd,
                        double leftMargin, double rightMargin);

}  // namespace trr::clock_text
