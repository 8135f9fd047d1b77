#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/grey_levels.h"

namespace trr::clock_text {

/// The grey levels of a picture's bytes, 0 (black) to kWhite (see imaging/grey_levels.h).
using imaging::kGreyLevels;
using imaging::kWhite;

/// A grey picture, one byte per pixel, rows stored top to bottom without padding. Does not own its pixels.
struct GreyView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;

    [[nodiscard]] std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

/// A grey picture that owns its pixels, laid out as GreyView's.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  ///< width x height bytes

    [[nodiscard]] GreyView view() const { return {pixels.data(), width, height}; }
};

/// A rectangle in pixel coordinates; right and bottom are exclusive.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    [[nodiscard]] int width() const { return right - left; }
    [[nodiscard]] int height() const { return bottom - top; }
    /// Whether the middle pixel of `inner` lies in this box.
    [[nodiscard]] bool holdsMiddleOf(const PixelBox& inner) const {
        const int x = (inner.left + inner.right) / 2;
        const int y = (inner.top + inner.bottom) / 2;
        return x >= left && x < right && y >= top && y < bottom;
    }
    [[nodiscard]] bool operator==(const PixelBox&) const = default;
};

}  // namespace trr::clock_text
