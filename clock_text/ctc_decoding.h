#pragma once

// Reading a line's text from the network's scores, which CTC trained: at each output step a score for each
// class, class 0 the blank that stands between characters and reads as nothing.

#include <vector>

namespace trr::clock_text {

/// One character or icon read from the scores: its class, the highest probability it reaches over its run
/// of steps, and the run's first and last step.
struct PathSymbol {
    int symbolClass = 0;
    float probability = 0;
    int firstStep = 0;
    int lastStep = 0;
};

/// The characters read from `scores` (classes x steps, row by row, scores before the softmax), left to
/// right. The best path (each step's likeliest class, repeats merged, blanks dropped) is kept unless the
/// likeliest labelling, whose paths together have the most probability, reads other characters: then it is
/// that labelling, each character over its steps on that labelling's likeliest path. Where the two differ
/// only in `spaceClass` (a blank between words), the best path is kept (see the definition).
[[nodiscard]] std::vector<PathSymbol> decodedPath(const float* scores, int classes, int steps, int spaceClass);

}  // namespace trr::clock_text
