#pragma once

// The levels of an 8-bit grey picture, for every layer that counts, inverts or clamps them.

namespace trr::imaging {

/// How many grey levels an 8-bit picture has: 0 (black) to kWhite.
inline constexpr int kGreyLevels = 256;
/// The lightest grey level.
inline constexpr int kWhite = kGreyLevels - 1;

}  // namespace trr::imaging
