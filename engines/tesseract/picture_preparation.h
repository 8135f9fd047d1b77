#pragma once

// How the Tesseract recognizer turns a screen picture into the page it hands the engine. Tesseract reads
// dark text on a light page at a text height it was trained on; screen crops are often light on dark, on
// colour, and 7 to 12 pixels high. Kept apart from the adapter so the steps can be tested and measured.

#include <cstdint>
#include <memory>

struct Pix;  // Leptonica's picture

namespace trr::engines::tesseract {

/// Owns a Leptonica picture.
struct PixDestroyer {
    void operator()(Pix* pix) const;
};
using PixPointer = std::unique_ptr<Pix, PixDestroyer>;

/// A Leptonica picture of 8 bits per pixel holding the `width` x `height` grey bytes at `pixels`, rows top
/// to bottom without padding. Null when Leptonica cannot make it.
PixPointer greyPix(const std::uint8_t* pixels, int width, int height);

enum class Binarization { None, Global, Sauvola };

/// The settings of the preparation. The recognizer uses `kTesseractPreparation`; others serve measurement.
struct PicturePreparation {
    /// Height in pixels that the text's capital height is scaled to; 0 leaves the size as it is.
    int targetTextHeight = 0;
    float minScale = 0.25F;  ///< bounds of the scale factor, so a wrong estimate cannot blow the picture up
    float maxScale = 6.0F;
    /// Makes the background light when the border pixels say it is the dark side of the picture.
    bool normalizePolarity = false;
    /// Evens out badges: in a solid dark box at least this many times as wide as tall, the grey levels are
    /// mapped by the box's own two levels so that its fill becomes white and its text black, whether the
    /// text was lighter or darker than the fill; 0 off.
    float badgeMinAspect = 0;
    /// Stretches the grey levels so the picture's darkest and lightest few pixels become black and white.
    bool stretchContrast = false;
    /// Stretches the grey levels of each tile of about this many text heights to the full range before a
    /// global threshold, so text on a busy or uneven background is split from its own surroundings; 0 off.
    float localContrastTiles = 0;
    int localContrastMinDifference = 40;  ///< tiles with a smaller spread of levels are left as they are
    /// Hands the engine a black-and-white page thresholded here instead of grey: over the whole picture at
    /// Otsu's level, or by Sauvola's local method in windows about a text height wide.
    Binarization binarization = Binarization::None;
    float sauvolaFactor = 0.34F;  ///< Sauvola's k: larger keeps less of faint text
    /// Moves Otsu's level towards the background by this share of the distance between the two classes'
    /// means, so thin anti-aliased strokes and colon dots survive.
    float thresholdBias = 0;
    /// When the global threshold leaves a dark shape with more ink than `backgroundBlobInk` squares of the
    /// text height (a part of a gradient or a photo, no character), the page is thresholded again against
    /// the background around each pixel: the grey closing over a square of this many text heights. 0 off;
    /// needs a target text height.
    float backgroundWindow = 0;
    float backgroundBlobInk = 1.5F;
    /// Outlined text: a hole in the thresholded ink whose inside is darker than the background by more than
    /// this share of the way to the ink is the fill of an outlined character and becomes ink; 0 off.
    float outlineFillDarkness = 0;
    int padding = 0;  ///< white pixels added on every side
    /// The scaled picture is made this many times wider than its text height alone asks, which opens the
    /// narrow gaps beside a colon; 1 keeps the proportions.
    float widening = 1;
    /// Thickens the strokes of a thresholded page by a square of this many pixels; 1 or less leaves them.
    int thickening = 0;
};

/// What `preparePictureForTesseract` made: the page and the factor its size was scaled by.
struct PreparedPicture {
    PixPointer page;
    float scale = 1;
};

/// Grey, light background, scaled, thresholded and padded as `settings` say. Leaves `picture` unchanged.
/// Returns a page that is null when Leptonica fails (out of memory, an unreadable depth).
PreparedPicture preparePictureForTesseract(Pix* picture, const PicturePreparation& settings);

/// The grey level that splits the histogram of an 8-bit picture best (Otsu), with the two classes' mean
/// levels: pixels below the level are one class, the others the second.
struct GreySplit {
    int threshold = 128;  ///< 128 for a picture of one grey level
    double darkMean = 0;
    double lightMean = 255;
};
GreySplit otsuSplit(Pix* grey);

/// True when most pixels of the picture's outer ring fall on the dark side of `threshold`, which means the
/// background is dark and the text light. For an 8-bit picture.
bool borderIsDark(Pix* grey, int threshold);

/// An estimate of the capital height in pixels of the text in a binarized picture with dark text (1 bit,
/// 1 = text): the upper quartile of the heights of the connected shapes that may be characters. 0 when no
/// shape looks like a character.
int estimateTextHeight(Pix* binary);

}  // namespace trr::engines::tesseract
