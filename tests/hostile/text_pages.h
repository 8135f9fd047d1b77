#pragma once

// Pictures that load the recognizer rather than the decoder: pages of dense text, many clocks, and the
// textures that hold no text (noise, grain, stripes, checkerboards). Each is a grey PNG.

#include <cstdint>
#include <string>
#include <vector>

namespace trr::testing {

/// A page of `width` x `height`, dark on white, filled with lines of words and numbers without a colon
/// (no clock time), in a 5 x 7 bitmap font drawn `scale` pixels a dot, words and lines chosen by `seed`.
std::string denseTextPage(int width, int height, int scale, std::uint32_t seed);

/// `lines` lines of dense text (as denseTextPage, 960 pixels wide, scale 2), with the picture at
/// `clockPath` (read from the working directory) below them.
std::string pictureUnderDenseText(int lines, const std::string& clockPath);

/// The pictures at `paths` (read from the working directory) stacked top to bottom, each `repeats` times
/// across, in the order given.
std::string stackedPictures(const std::vector<std::string>& paths, int repeats = 1);

/// Textures without text.
enum class Texture {
    OneBitNoise,  ///< each pixel black or white at random
    GreyNoise,    ///< each pixel a random grey
    Grain,        ///< mid-grey with a random fifth of its pixels a little darker or lighter
    RowStripes,   ///< rows of `period` pixels, black and white in turn
    ColumnStripes,
    Checkerboard,  ///< squares of `period` pixels
};

/// A `width` x `height` picture of `texture`, random ones chosen by `seed`.
std::string texturePicture(Texture texture, int width, int height, int period, std::uint32_t seed);

}  // namespace trr::testing
