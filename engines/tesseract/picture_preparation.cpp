#include "engines/tesseract/picture_preparation.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/otsu_split.h"

namespace trr::engines::tesseract {
namespace {

using Histogram = imaging::GreyHistogram;
using imaging::OtsuSplit;
using imaging::otsuSplitOfHistogram;

/// A badge's text differs from its fill by at least this many grey levels, and covers at least this share
/// of it; a box with less is a bar or a button without text.
constexpr double kBadgeMinContrast = 40;
constexpr double kBadgeMinTextShare = 0.04;
/// The width in pixels of a badge's anti-aliased rim, left out when its text is looked for.
constexpr int kBadgeRim = 2;

/// Outlined characters are looked for only where the ink stands out from the background by this many levels.
constexpr double kOutlineMinContrast = 40;

Histogram greyHistogram(Pix* grey) {
    Histogram histogram{};
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    const int wordsPerLine = pixGetWpl(grey);
    const l_uint32* data = pixGetData(grey);
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        for (int x = 0; x < width; ++x) {
            histogram[GET_DATA_BYTE(line, x)] += 1;
        }
    }
    return histogram;
}

/// The grey level below which `share` of the pixels lie.
int histogramQuantile(const Histogram& histogram, double share) {
    double total = 0;
    for (const double count : histogram) {
        total += count;
    }
    double seen = 0;
    for (int level = 0; level < imaging::kGreyLevels; ++level) {
        seen += histogram[level];
        if (seen > share * total) {
            return level;
        }
    }
    return imaging::kWhite;
}

GreySplit greySplitOfHistogram(const Histogram& histogram) {
    const std::optional<OtsuSplit> split = otsuSplitOfHistogram(histogram);
    if (!split) {
        return GreySplit{};
    }
    // Leptonica's thresholding makes the levels below the threshold ink.
    return GreySplit{split->lastDarkLevel + 1, split->darkMean, split->lightMean};
}

PixPointer toGrey(Pix* picture) {
    // A palette or an alpha channel is flattened as Leptonica sees it; screen crops have neither, mostly.
    if (pixGetDepth(picture) == 32) {
        return PixPointer(pixConvertRGBToLuminance(picture));
    }
    return PixPointer(pixConvertTo8(picture, 0));
}

/// The share of the pixels of `badge` more than its rim's width inside it whose level in `inside` is on the
/// text's side of `threshold`. The anti-aliased edge of a solid bar (a minus sign, a rule) is of another
/// level too, but only along its rim; a bar too thin to have an inside has no text.
double textShareAwayFromRim(Pix* inside, Pix* badge, int threshold, bool fillIsDark) {
    const PixPointer interior(pixErodeBrick(nullptr, badge, 2 * kBadgeRim + 1, 2 * kBadgeRim + 1));
    if (!interior) {
        return 0;
    }
    double text = 0;
    double total = 0;
    const int width = pixGetWidth(inside);
    const int height = pixGetHeight(inside);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            l_uint32 member = 0;
            pixGetPixel(interior.get(), x, y, &member);
            if (member != 0) {
                l_uint32 value = 0;
                pixGetPixel(inside, x, y, &value);
                text += (static_cast<int>(value) < threshold) != fillIsDark ? 1 : 0;
                total += 1;
            }
        }
    }
    return total > 0 ? text / total : 0;
}

/// Makes the text in a badge dark on white: `inside` (the badge's box) is mapped, under `badge` (the badge
/// and its holes), so that the badge's own fill becomes white and the text in it black, whichever of the
/// two is the lighter. False, with nothing changed, when the badge holds no text: too few pixels of another
/// level away from its rim, or too little contrast between them.
bool flattenBadge(Pix* inside, Pix* badge) {
    const int width = pixGetWidth(inside);
    const int height = pixGetHeight(inside);
    Histogram histogram{};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            l_uint32 member = 0;
            pixGetPixel(badge, x, y, &member);
            if (member != 0) {
                l_uint32 value = 0;
                pixGetPixel(inside, x, y, &value);
                histogram[value] += 1;
            }
        }
    }
    const GreySplit split = greySplitOfHistogram(histogram);
    double darkCount = 0;
    double total = 0;
    for (int level = 0; level < imaging::kGreyLevels; ++level) {
        darkCount += level < split.threshold ? histogram[level] : 0;
        total += histogram[level];
    }
    const bool fillIsDark = darkCount * 2 > total;
    if (split.lightMean - split.darkMean < kBadgeMinContrast ||
        textShareAwayFromRim(inside, badge, split.threshold, fillIsDark) < kBadgeMinTextShare) {
        return false;
    }
    const double fill = fillIsDark ? split.darkMean : split.lightMean;
    const double text = fillIsDark ? split.lightMean : split.darkMean;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            l_uint32 member = 0;
            pixGetPixel(badge, x, y, &member);
            if (member != 0) {
                l_uint32 value = 0;
                pixGetPixel(inside, x, y, &value);
                const double level = imaging::kWhite * (static_cast<double>(value) - text) / (fill - text);
                pixSetPixel(inside, x, y,
                            static_cast<l_uint32>(std::clamp(std::lround(level), 0L, long{imaging::kWhite})));
            }
        }
    }
    return true;
}

/// Evens out every solid dark box of `binary` (1 = dark) that is at least `minAspect` times as wide as
/// tall, the badges behind text, so that its text is dark on a white fill (flattenBadge). Returns how many.
int evenBadges(Pix* grey, Pix* binary, float minAspect) {
    Pixa* shapes = nullptr;
    Boxa* boxes = pixConnComp(binary, &shapes, 8);
    if (boxes == nullptr) {
        return 0;
    }
    const int width = pixGetWidth(binary);
    const int height = pixGetHeight(binary);
    int evened = 0;
    const int count = boxaGetCount(boxes);
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0;
        l_int32 y = 0;
        l_int32 w = 0;
        l_int32 h = 0;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        if (h < 6 || static_cast<float>(w) < minAspect * static_cast<float>(h) || (w >= width && h >= height)) {
            continue;
        }
        Pix* shape = pixaGetPix(shapes, i, L_CLONE);
        l_int32 ink = 0;
        pixCountPixels(shape, &ink, nullptr);
        // A badge is mostly ink, with its text as holes (or, when the text is as dark as the badge to one
        // threshold, without); text itself never fills half of its box this wide.
        const double fill = static_cast<double>(ink) / (static_cast<double>(w) * h);
        if (fill < 0.55) {
            pixDestroy(&shape);
            continue;
        }
        // Only the badge and the text in it change; its rounded corners stay background.
        Box* box = boxCreate(x, y, w, h);
        Pix* inside = pixClipRectangle(grey, box, nullptr);
        Pix* holes = pixHolesByFilling(shape, 4);
        Pix* badge = holes != nullptr ? pixOr(nullptr, holes, shape) : nullptr;
        if (badge != nullptr && inside != nullptr && flattenBadge(inside, badge)) {
            pixRasterop(grey, x, y, w, h, PIX_SRC, inside, 0, 0);
            ++evened;
        }
        pixDestroy(&badge);
        pixDestroy(&holes);
        pixDestroy(&inside);
        pixDestroy(&shape);
        boxDestroy(&box);
    }
    boxaDestroy(&boxes);
    pixaDestroy(&shapes);
    return evened;
}

}  // namespace

void PixDestroyer::operator()(Pix* pix) const { pixDestroy(&pix); }

PixPointer greyPix(const std::uint8_t* pixels, int width, int height) {
    PixPointer pix(pixCreate(width, height, 8));
    if (!pix) {
        return nullptr;
    }
    l_uint32* data = pixGetData(pix.get());
    const int wordsPerLine = pixGetWpl(pix.get());
    for (int y = 0; y < height; ++y) {
        l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        for (int x = 0; x < width; ++x) {
            SET_DATA_BYTE(line, x, pixels[static_cast<std::size_t>(y) * width + x]);
        }
    }
    return pix;
}

GreySplit otsuSplit(Pix* grey) { return greySplitOfHistogram(greyHistogram(grey)); }

bool borderIsDark(Pix* grey, int threshold) {
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    long dark = 0;
    long all = 0;
    auto count = [&](int x, int y) {
        l_uint32 value = 0;
        pixGetPixel(grey, x, y, &value);
        dark += static_cast<int>(value) < threshold ? 1 : 0;
        ++all;
    };
    for (int x = 0; x < width; ++x) {
        count(x, 0);
        count(x, height - 1);
    }
    for (int y = 1; y + 1 < height; ++y) {
        count(0, y);
        count(width - 1, y);
    }
    return 2 * dark > all;
}

namespace {

/// The heights of the shapes of `binary` that may be characters, in no particular order.
std::vector<int> characterShapeHeights(Pix* binary) {
    std::vector<int> heights;
    Boxa* shapes = pixConnCompBB(binary, 8);
    if (shapes == nullptr) {
        return heights;
    }
    const int width = pixGetWidth(binary);
    const int height = pixGetHeight(binary);
    const int count = boxaGetCount(shapes);
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0;
        l_int32 y = 0;
        l_int32 w = 0;
        l_int32 h = 0;
        boxaGetBoxGeometry(shapes, i, &x, &y, &w, &h);
        // Characters are taller than a few pixels, rarely much wider than tall (bars and rules are), and
        // do not span the picture (background shapes do).
        if (h >= 4 && w <= 2 * h && h < height && w < width) {
            heights.push_back(h);
        }
    }
    boxaDestroy(&shapes);
    return heights;
}

/// True when the dark side of `binary` holds a shape with more ink than `blobInk` squares of the text
/// height `textHeight`, far more than any character has: a part of the background that one threshold for
/// the whole picture took for text.
bool hasBackgroundBlob(Pix* binary, int textHeight, float blobInk) {
    Pixa* shapes = nullptr;
    Boxa* boxes = pixConnComp(binary, &shapes, 8);
    if (boxes == nullptr) {
        return false;
    }
    const double limit = static_cast<double>(blobInk) * textHeight * textHeight;
    bool found = false;
    const int count = boxaGetCount(boxes);
    for (int i = 0; i < count && !found; ++i) {
        Pix* shape = pixaGetPix(shapes, i, L_CLONE);
        l_int32 ink = 0;
        pixCountPixels(shape, &ink, nullptr);
        found = ink > limit;
        pixDestroy(&shape);
    }
    boxaDestroy(&boxes);
    pixaDestroy(&shapes);
    return found;
}

/// The median grey level of the outer ring of an 8-bit picture: its background, mostly.
int borderLevel(Pix* grey) {
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    Histogram histogram{};
    auto count = [&](int x, int y) {
        l_uint32 value = 0;
        pixGetPixel(grey, x, y, &value);
        histogram[value] += 1;
    };
    for (int x = 0; x < width; ++x) {
        count(x, 0);
        count(x, height - 1);
    }
    for (int y = 1; y + 1 < height; ++y) {
        count(0, y);
        count(width - 1, y);
    }
    return histogramQuantile(histogram, 0.5);
}

/// Outlined text thresholds to hollow characters: a dark outline around a fill of another level than the
/// background. A hole in the ink of `binary` (1 = dark) whose inside, in `grey`, is darker than the page's
/// background by more than `minDarkness` of the way from the background to the ink is such a fill and
/// becomes ink. The counters of ordinary characters show the background and stay; holes too thin to have
/// an inside once their edge is taken away are left alone.
void fillOutlinedCharacters(Pix* binary, Pix* grey, float minDarkness) {
    const PixPointer holes(pixHolesByFilling(binary, 4));
    if (!holes) {
        return;
    }
    const GreySplit split = otsuSplit(grey);
    const double background = borderLevel(grey);
    const double contrast = background - split.darkMean;
    if (contrast < kOutlineMinContrast) {
        return;
    }
    Pixa* shapes = nullptr;
    Boxa* boxes = pixConnComp(holes.get(), &shapes, 4);
    if (boxes == nullptr) {
        return;
    }
    const int count = boxaGetCount(boxes);
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0;
        l_int32 y = 0;
        l_int32 w = 0;
        l_int32 h = 0;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        Pix* hole = pixaGetPix(shapes, i, L_CLONE);
        Pix* inside = pixErodeBrick(nullptr, hole, 3, 3);
        l_int32 insidePixels = 0;
        if (inside != nullptr) {
            pixCountPixels(inside, &insidePixels, nullptr);
        }
        l_float32 mean = 0;
        if (insidePixels > 0 && pixGetAverageMasked(grey, inside, x, y, 1, L_MEAN_ABSVAL, &mean) == 0 &&
            (background - mean) > minDarkness * contrast) {
            pixRasterop(binary, x, y, w, h, PIX_SRC | PIX_DST, hole, 0, 0);
        }
        pixDestroy(&inside);
        pixDestroy(&hole);
    }
    boxaDestroy(&boxes);
    pixaDestroy(&shapes);
}

/// Dark text split from the background as it is around each pixel: the grey closing over a square of
/// `window` text heights takes the strokes away, and how much darker than that each pixel is gets
/// thresholded at Otsu's level. A background that changes slowly, a photo's light and shade, is gone.
PixPointer thresholdAgainstLocalBackground(Pix* grey, float window, int textHeight) {
    const int size = 2 * static_cast<int>(window * static_cast<float>(textHeight) / 2) + 1;
    PixPointer darkness(pixTophat(grey, size, size, L_TOPHAT_BLACK));
    if (!darkness) {
        return nullptr;
    }
    pixInvert(darkness.get(), darkness.get());
    return PixPointer(pixThresholdToBinary(darkness.get(), otsuSplit(darkness.get()).threshold));
}

/// The grey levels a picture is thresholded at: Otsu's, which the text's size is measured at, and the one
/// moved towards the background by the settings' thresholdBias, which the page is made at.
struct TextThresholds {
    int split = 0;
    int text = 0;
};

/// `threshold` moved towards the background, whose mean level is `backgroundMean`, by `bias` of the way.
int biasedThreshold(int threshold, double backgroundMean, float bias) {
    return std::clamp(static_cast<int>(std::lround(threshold + bias * (backgroundMean - threshold))), 1,
                      imaging::kWhite);
}

/// The thresholds of `grey`, after making its background light and evening out its badges in place, as
/// `settings` ask.
TextThresholds lightBackgroundThresholds(Pix* grey, const PicturePreparation& settings) {
    const GreySplit split = otsuSplit(grey);
    int threshold = split.threshold;
    double backgroundMean = split.lightMean;
    if (settings.normalizePolarity && borderIsDark(grey, threshold)) {
        pixInvert(grey, grey);
        threshold = imaging::kGreyLevels - threshold;
        backgroundMean = imaging::kWhite - split.darkMean;
    }
    int textThreshold = biasedThreshold(threshold, backgroundMean, settings.thresholdBias);
    if (settings.badgeMinAspect > 0) {
        const PixPointer binary(pixThresholdToBinary(grey, textThreshold));
        if (binary && evenBadges(grey, binary.get(), settings.badgeMinAspect) > 0) {
            // Inverted badges change the histogram: the background and the text levels are found anew.
            const GreySplit again = otsuSplit(grey);
            threshold = again.threshold;
            textThreshold = biasedThreshold(threshold, again.lightMean, settings.thresholdBias);
        }
    }
    return {threshold, textThreshold};
}

/// Stretches the grey levels of `grey` so that its darkest and lightest few pixels become black and white,
/// and `thresholds` with them; a picture of too few levels is left as it is.
void stretchContrast(Pix* grey, TextThresholds& thresholds) {
    const Histogram histogram = greyHistogram(grey);
    const int low = histogramQuantile(histogram, 0.01);
    const int high = histogramQuantile(histogram, 0.99);
    if (high - low >= 8) {
        pixGammaTRC(grey, grey, 1.0F, low, high);
        thresholds.split = std::clamp((thresholds.split - low) * imaging::kWhite / (high - low), 1, imaging::kWhite);
        thresholds.text = std::clamp((thresholds.text - low) * imaging::kWhite / (high - low), 1, imaging::kWhite);
    }
}

/// Scales `grey` so that its text, measured at `threshold`, is the settings' target height (within their
/// bounds) and widened as they say, and sets `scale` to the factor; no scaling that would change little.
/// False when Leptonica fails.
bool scaleToTargetTextHeight(PixPointer& grey, int threshold, const PicturePreparation& settings, float& scale) {
    const PixPointer binary(pixThresholdToBinary(grey.get(), threshold));
    const int textHeight = binary ? estimateTextHeight(binary.get()) : 0;
    if (textHeight > 0) {
        scale = std::clamp(static_cast<float>(settings.targetTextHeight) / static_cast<float>(textHeight),
                           settings.minScale, settings.maxScale);
    }
    if (std::fabs(scale - 1.0F) > 0.05F || settings.widening != 1.0F) {
        grey.reset(pixScale(grey.get(), scale * settings.widening, scale));
        return static_cast<bool>(grey);
    }
    scale = 1;
    return true;
}

/// The text height that windows are sized by: the target, or a small text's when there is none.
int windowTextHeight(const PicturePreparation& settings) {
    constexpr int kSmallTextHeight = 16;
    return settings.targetTextHeight > 0 ? settings.targetTextHeight : kSmallTextHeight;
}

/// `grey` thresholded at Otsu's level after stretching each tile's levels (localContrastTiles).
PixPointer thresholdedAfterLocalContrast(Pix* grey, const PicturePreparation& settings) {
    const int tile =
        std::max(5, static_cast<int>(settings.localContrastTiles * static_cast<float>(windowTextHeight(settings))));
    const PixPointer normalized(pixContrastNorm(nullptr, grey, tile, tile, settings.localContrastMinDifference, 2, 2));
    if (!normalized) {
        return nullptr;
    }
    return PixPointer(pixThresholdToBinary(normalized.get(), otsuSplit(normalized.get()).threshold));
}

/// `grey` thresholded at `textThreshold`, against the local background where a blob calls for it, with
/// outlined characters filled, as `settings` ask.
PixPointer thresholdedGlobally(Pix* grey, int textThreshold, const PicturePreparation& settings) {
    // The level found before scaling still holds: scaling only interpolates between levels.
    PixPointer binary(pixThresholdToBinary(grey, textThreshold));
    if (binary && settings.backgroundWindow > 0 && settings.targetTextHeight > 0 &&
        hasBackgroundBlob(binary.get(), settings.targetTextHeight, settings.backgroundBlobInk)) {
        binary = thresholdAgainstLocalBackground(grey, settings.backgroundWindow, settings.targetTextHeight);
    }
    if (binary && settings.outlineFillDarkness > 0) {
        fillOutlinedCharacters(binary.get(), grey, settings.outlineFillDarkness);
    }
    return binary;
}

/// `grey` thresholded by Sauvola's method in windows about a text height wide.
PixPointer thresholdedBySauvola(Pix* grey, const PicturePreparation& settings) {
    // Leptonica wants the picture at least two windows and a little more in each direction.
    const int smaller = std::min(pixGetWidth(grey), pixGetHeight(grey));
    const int window = std::clamp(windowTextHeight(settings), 2, (smaller - 3) / 2);
    Pix* binary = nullptr;
    if (pixSauvolaBinarize(grey, window, settings.sauvolaFactor, 1, nullptr, nullptr, nullptr, &binary) != 0) {
        binary = nullptr;
    }
    return PixPointer(binary);
}

/// `grey` as a black-and-white page, by the settings' binarization; null when Leptonica fails.
PixPointer thresholded(Pix* grey, int textThreshold, const PicturePreparation& settings) {
    if (settings.binarization == Binarization::Global && settings.localContrastTiles > 0) {
        return thresholdedAfterLocalContrast(grey, settings);
    }
    if (settings.binarization == Binarization::Global) {
        return thresholdedGlobally(grey, textThreshold, settings);
    }
    return thresholdedBySauvola(grey, settings);
}

}  // namespace

int estimateTextHeight(Pix* binary) {
    std::vector<int> heights = characterShapeHeights(binary);
    if (heights.empty()) {
        return 0;
    }
    std::sort(heights.begin(), heights.end());
    return heights[(heights.size() * 3) / 4];
}

PreparedPicture preparePictureForTesseract(Pix* picture, const PicturePreparation& settings) {
    PreparedPicture prepared;
    PixPointer grey = toGrey(picture);
    if (!grey) {
        return prepared;
    }
    TextThresholds thresholds = lightBackgroundThresholds(grey.get(), settings);
    if (settings.stretchContrast) {
        stretchContrast(grey.get(), thresholds);
    }
    if (settings.targetTextHeight > 0 && !scaleToTargetTextHeight(grey, thresholds.split, settings, prepared.scale)) {
        return prepared;
    }
    if (settings.binarization != Binarization::None) {
        grey = thresholded(grey.get(), thresholds.text, settings);
        if (!grey) {
            return prepared;
        }
        if (settings.thickening > 1) {
            grey.reset(pixDilateBrick(nullptr, grey.get(), settings.thickening, settings.thickening));
            if (!grey) {
                return prepared;
            }
        }
        if (settings.padding > 0) {
            grey.reset(pixAddBorder(grey.get(), settings.padding, 0));
        }
    } else if (settings.padding > 0) {
        grey.reset(pixAddBorder(grey.get(), settings.padding, imaging::kWhite));
    }
    prepared.page = std::move(grey);
    return prepared;
}

}  // namespace trr::engines::tesseract
