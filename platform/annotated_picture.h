#pragma once

// A picture with boxes and labels drawn on it, for a person to see where the recognizer found what.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trr::platform {

/// What a drawn box stands for, told apart by its colour.
enum class BoxMark {
    Kept,       ///< green: what was read in it was kept
    NotKept,    ///< red: read, and nothing of it kept
    OtherLook,  ///< blue: found on a look whose readings were not used
};

/// One box to draw around a region of the picture, in its pixels (right and bottom exclusive), with a label
/// beside it (none when empty). The built-in font draws printable ASCII; any other character is drawn as '?'.
struct PictureAnnotation {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    BoxMark mark = BoxMark::NotKept;
    std::string label;  ///< UTF-8
};

/// The picture in `pictureBytes`, decoded as decodeImage decodes it (the first image, with the same cap
/// and memory budget) but in colour (a grey picture as colour), with each box of `annotations` drawn just
/// outside its region and its label beside it (below the box where there is room clear of the other boxes
/// and labels, else above it, right or left of it, else over its top), as a PNG of the picture's size.
/// nullopt when the bytes hold no picture decodeImage reads, or the PNG cannot be made. Writes nothing to
/// standard output or standard error.
std::optional<std::vector<std::uint8_t>> annotatedPicturePng(std::span<const std::uint8_t> pictureBytes,
                                                             const std::vector<PictureAnnotation>& annotations);

}  // namespace trr::platform
