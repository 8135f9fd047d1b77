#pragma once

// Otsu's split of grey levels, shared by the clock-text recognizer and the Tesseract adapter's picture
// preparation: arithmetic only, no includes of the project beyond imaging/.

#include <array>
#include <optional>

#include "imaging/grey_levels.h"

namespace trr::imaging {

/// Counts of the grey levels of an 8-bit picture.
using GreyHistogram = std::array<double, kGreyLevels>;

/// The best split of a grey histogram into a dark and a light class (Otsu's method): levels up to
/// `lastDarkLevel` are dark, the others light, with each class's mean level.
struct OtsuSplit {
    int lastDarkLevel = 0;
    double darkMean = 0;
    double lightMean = 0;
};

/// The split with the largest variance between the classes; nullopt when the picture has one level only.
inline std::optional<OtsuSplit> otsuSplitOfHistogram(const GreyHistogram& histogram) {
    double total = 0;
    double levelSum = 0;
    for (int level = 0; level < kGreyLevels; ++level) {
        total += histogram[level];
        levelSum += level * histogram[level];
    }
    std::optional<OtsuSplit> best;
    double bestSpread = -1;
    double darkCount = 0;
    double darkSum = 0;
    for (int level = 0; level < kWhite; ++level) {  // a split at white would leave no light class
        darkCount += histogram[level];
        darkSum += level * histogram[level];
        const double lightCount = total - darkCount;
        if (darkCount == 0 || lightCount == 0) {
            continue;
        }
        const double darkMean = darkSum / darkCount;
        const double lightMean = (levelSum - darkSum) / lightCount;
        const double spread = darkCount * lightCount * (darkMean - lightMean) * (darkMean - lightMean);
        if (spread > bestSpread) {
            bestSpread = spread;
            best = OtsuSplit{level, darkMean, lightMean};
        }
    }
    return best;
}

}  // namespace trr::imaging
