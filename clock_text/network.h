#pragma once

// The seam in front of a clock-text network: the line reader prepares a line, the network scores it.

#include <vector>

namespace trr::clock_text {

/// A network that scores one prepared line.
class LineNetwork {
public:
    virtual ~LineNetwork() = default;

    /// `input`: `rows` x `width` grey values, row by row, `width` a multiple of 4; the network may take its
    /// storage. Returns the class scores (before softmax) as classes x steps, class by class, and sets
    /// `steps`. Throws when the network fails.
    virtual std::vector<float> score(std::vector<float>& input, int rows, int width, int& steps) = 0;

    /// Whether score gives the same scores for the same input every time, so that its reader may keep them
    /// for an input it meets again (see LineReader::scoresOf).
    [[nodiscard]] virtual bool scoresTheSameInputAlike() const { return false; }

protected:
    LineNetwork() = default;
    LineNetwork(const LineNetwork&) = default;
    LineNetwork& operator=(const LineNetwork&) = default;
    LineNetwork(LineNetwork&&) = default;
    LineNetwork& operator=(LineNetwork&&) = default;
};

}  // namespace trr::clock_text
