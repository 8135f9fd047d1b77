#pragma once

// A learned text-line detector: a small fully convolutional network maps the picture, at a quarter of its
// size, to where text lines are, and the lines' boxes are taken from those maps.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "clock_text/grey_image.h"
#include "clock_text/line_finding.h"

namespace trr::clock_text {

/// The detector's maps of one picture, cell by cell, row by row; each cell stands for `stride` x `stride`
/// pixels, the first at the picture's top left.
struct LineMaps {
    int columns = 0;
    int rows = 0;
    int stride = 4;
    std::vector<float> line;        ///< how likely the cell is inside a text line's box, 0 to 1
    std::vector<float> core;        ///< how likely it is in the middle band of a line (which keeps lines apart)
    std::vector<float> log2Height;  ///< where it is in a core: log2 of the line's height in pixels

    [[nodiscard]] std::size_t index(int column, int row) const {
        return static_cast<std::size_t>(row) * columns + column;
    }
};

/// The seam in front of the detector's network: a picture in, its maps out.
class LineMapNetwork {
public:
    virtual ~LineMapNetwork() = default;

    /// The maps of `grey`, with (width / stride) x (height / stride) cells. Throws when the network fails.
    virtual LineMaps mapsOf(const GreyView& grey) = 0;

protected:
    LineMapNetwork() = default;
    LineMapNetwork(const LineMapNetwork&) = default;
    LineMapNetwork& operator=(const LineMapNetwork&) = default;
    LineMapNetwork(LineMapNetwork&&) = default;
    LineMapNetwork& operator=(LineMapNetwork&&) = default;
};

/// Our own inference over Eigen of the detector stored in `weights` (a flat weights file of convolutions and
/// 2x2 max poolings whose last convolution gives the three maps' scores, see docs/weights_format.md), which
/// are copied. The picture's grey levels are stretched to -0.5..0.5 first, as in training. Null when the
/// bytes are no such file.
std::unique_ptr<LineMapNetwork> loadLineDetector(std::span<const std::uint8_t> weights);

/// A core cell holds a line when its core is at least this likely.
inline constexpr float kCoreThreshold = 0.5F;

/// The boxes of the lines in `maps` of a picture of `width` x `height` pixels, in reading order (top to
/// bottom, then left to right). Each line is a piece of core cells (joined side by side or one above the
/// other); a piece is split between its rows where a row holds fewer than half the cells of its fullest
/// row (two lines whose cores touch). The box spans the piece's columns, and its height (the median of
/// its cells' heights) centred on its cells' mean row, within the picture. A piece of one cell, and a box
/// narrower than kMinLineWidthShare of its height (a lone glyph, which cannot hold a clock time), give no line.
std::vector<PixelBox> lineBoxesFromMaps(const LineMaps& maps, int width, int height);

/// The narrowest line, as a share of its height, that lineBoxesFromMaps keeps.
inline constexpr double kMinLineWidthShare = 1.0;

/// The lines that `network` finds in `grey`, in reading order, each taken as one that may hold a colon (the
/// detector does not tell).
std::vector<TextLine> detectTextLines(const GreyView& grey, LineMapNetwork& network);

}  // namespace trr::clock_text
