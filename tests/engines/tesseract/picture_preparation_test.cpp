/*
 * Checks what the preparation step does to a picture before Tesseract reads it, on small pictures
 * drawn pixel by pixel with Leptonica, so that the level at each coordinate is known beforehand. A
 * test draws a picture, switches on the steps it is about, runs the preparation and then looks at
 * single pixels, the size or the scale of the result. Where pixels are read the page has been
 * binarized, so 1 means ink and 0 means white. The tests share no state, only two small helpers.
 * Coordinates read from a page must be moved by the scale and padding that the test asked for.
 */
#include "engines/tesseract/picture_preparation.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <utility>

namespace trr::engines::tesseract {
namespace {

/// An 8-bit picture of `background` with upright bars of `ink`, like digits 10 pixels high, and one long
/// thin rule below them, like a progress bar, which is no character.
PixPointer digitsLikePicture(int background, int ink) {
    PixPointer picture(pixCreate(80, 30, 8));
    pixSetAllArbitrary(picture.get(), static_cast<l_uint32>(background));
    // The bars cover columns 10 to 15, 22 to 27, 34 to 39 and 46 to 51 in rows 6 to 15, so a test
    // can count on ink at (12, 10) and background at (0, 0).
    for (int digit = 0; digit < 4; ++digit) {
        for (int y = 6; y < 16; ++y) {
            for (int x = 10 + digit * 12; x < 16 + digit * 12; ++x) {
                pixSetPixel(picture.get(), x, y, static_cast<l_uint32>(ink));
            }
        }
    }
    // The rule is 70 pixels wide but only 2 high, so a scale taken from its height instead of the
    // bars' 10 pixels would come out wrong.
    for (int x = 5; x < 75; ++x) {
        pixSetPixel(picture.get(), x, 24, static_cast<l_uint32>(ink));
        pixSetPixel(picture.get(), x, 25, static_cast<l_uint32>(ink));
    }
    return picture;
}

// Leptonica gives 0 for a coordinate beyond the picture too, so callers must stay inside the page
// for a 0 to mean white.
l_uint32 pixelAt(Pix* pix, int x, int y) {
    l_uint32 value = 0;
    pixGetPixel(pix, x, y, &value);
    return value;
}

TEST(PreparePictureForTesseract, LightTextOnDarkBecomesBlackTextOnWhite) {
    // The first pair is light on dark and has to be inverted, the second is dark on light and has
    // to keep its polarity; both must end with the same pixel values.
    for (const auto& [background, ink] : {std::pair{20, 230}, std::pair{235, 30}}) {
        const PixPointer picture = digitsLikePicture(background, ink);
        PicturePreparation settings;
        settings.normalizePolarity = true;
        settings.binarization = Binarization::Global;
        const PreparedPicture prepared = preparePictureForTesseract(picture.get(), settings);
        ASSERT_TRUE(prepared.page) << background;
        // In a 1-bit Leptonica picture 1 is black and 0 is white, the reverse of 8-bit grey, so
        // the depth must be settled before the pixels below can be judged.
        ASSERT_EQ(pixGetDepth(prepared.page.get()), 1);
        EXPECT_EQ(pixelAt(prepared.page.get(), 0, 0), 0U) << "background of " << background << " is white";
        EXPECT_EQ(pixelAt(prepared.page.get(), 12, 10), 1U) << "ink of " << ink << " is black";
    }
}

TEST(PreparePictureForTesseract, ScalesTheCharactersNotTheRuleToTheTargetHeightAndPads) {
    const PixPointer picture = digitsLikePicture(240, 10);
    PicturePreparation settings;
    // The bars are 10 pixels high, so this asks for a scale of 30 / 10 = 3; the 2-pixel rule would
    // ask for 15.
    settings.targetTextHeight = 30;
    settings.padding = 20;
    settings.binarization = Binarization::Global;
    const PreparedPicture prepared = preparePictureForTesseract(picture.get(), settings);
    ASSERT_TRUE(prepared.page);
    EXPECT_FLOAT_EQ(prepared.scale, 3.0F);
    // Padding goes on both sides after scaling and is not scaled itself: 240 + 2 * 20 = 280 wide
    // and 90 + 2 * 20 = 130 high.
    EXPECT_EQ(pixGetWidth(prepared.page.get()), 80 * 3 + 40);
    EXPECT_EQ(pixGetHeight(prepared.page.get()), 30 * 3 + 40);
    // Point (12, 10) of the drawing lands on (56, 50), well inside the first bar, which now covers
    // about columns 50 to 67, so smoothing at its edges does not matter.
    EXPECT_EQ(pixelAt(prepared.page.get(), 20 + 12 * 3, 20 + 10 * 3), 1U) << "a bar, moved by scale and padding";
    EXPECT_EQ(pixelAt(prepared.page.get(), 5, 5), 0U) << "the padding is white";
}

TEST(PreparePictureForTesseract, KeepsTheScaleWithinItsBoundsWhateverTheEstimate) {
    const PixPointer picture = digitsLikePicture(240, 10);
    PicturePreparation settings;
    // 500 / 10 would be a scale of 50, which the upper bound cuts to 4.
    settings.targetTextHeight = 500;
    settings.maxScale = 4;
    EXPECT_FLOAT_EQ(preparePictureForTesseract(picture.get(), settings).scale, 4.0F);
    // 1 / 10 would be a scale of 0.1, which the lower bound raises to 0.5.
    settings.targetTextHeight = 1;
    settings.minScale = 0.5F;
    EXPECT_FLOAT_EQ(preparePictureForTesseract(picture.get(), settings).scale, 0.5F);
}

TEST(PreparePictureForTesseract, LeavesAPictureWithoutCharactersAtItsSize) {
    PixPointer blank(pixCreate(60, 20, 8));
    // With one level everywhere there is no text height to measure, so the target of 28 cannot be
    // turned into a scale.
    pixSetAllArbitrary(blank.get(), 128);
    PicturePreparation settings;
    settings.targetTextHeight = 28;
    settings.normalizePolarity = true;
    settings.binarization = Binarization::Global;
    const PreparedPicture prepared = preparePictureForTesseract(blank.get(), settings);
    ASSERT_TRUE(prepared.page);
    EXPECT_FLOAT_EQ(prepared.scale, 1.0F);
    EXPECT_EQ(pixGetWidth(prepared.page.get()), 60);
}

TEST(PreparePictureForTesseract, TextInAShadeOfTheBackgroundIsSplitFromTheShadeNotFromThePicture) {
    // Light on the left, a shade on the right, dark bars 10 pixels high on both: one threshold for the whole
    // picture takes the shade for text.
    PixPointer picture(pixCreate(120, 30, 8));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 120; ++x) {
            // The check x >= 10 is needed because a C++ remainder keeps the sign: at x = 5, (5 -
            // 10) % 12 is -5, which is below 4 and would count as a bar.
            const bool bar = y >= 8 && y < 18 && (x - 10) % 12 < 4 && x >= 10;
            pixSetPixel(picture.get(), x, y, bar ? 20 : (x < 60 ? 235 : 110));
        }
    }
    PicturePreparation settings;
    // The target equals the height drawn, which gives a scale of 1 and lets the pixels below be
    // read where they were drawn.
    settings.targetTextHeight = 10;
    settings.binarization = Binarization::Global;
    const PreparedPicture joined = preparePictureForTesseract(picture.get(), settings);
    ASSERT_TRUE(joined.page);
    ASSERT_FLOAT_EQ(joined.scale, 1.0F);
    // Column 100 lies between two bars, as (100 - 10) % 12 is 6, so it was drawn with the shade's
    // level of 110.
    EXPECT_EQ(pixelAt(joined.page.get(), 100, 12), 1U) << "without the local background the shade is ink";

    // Only the background settings change from here on, so a different result at column 100 comes
    // from them alone.
    settings.backgroundWindow = 0.6F;
    settings.backgroundBlobInk = 3;
    const PreparedPicture split = preparePictureForTesseract(picture.get(), settings);
    ASSERT_TRUE(split.page);
    // (11 - 10) % 12 and (95 - 10) % 12 are both 1, so these columns are in bars, one on each side
    // of the shade's edge at 60.
    for (const int x : {11, 95}) {
        EXPECT_EQ(pixelAt(split.page.get(), x, 12), 1U) << "a bar at " << x << " stays ink";
    }
    for (const int x : {40, 100}) {
        EXPECT_EQ(pixelAt(split.page.get(), x, 12), 0U) << "the background at " << x << " is white";
    }
}

TEST(PreparePictureForTesseract, TextInABadgeBecomesBlackOnWhiteWhicheverIsLighter) {
    // A badge 80 by 20 on a light page, with bars like digits in it: light text on a dark badge, and dark
    // text on a badge that one threshold for the picture counts as dark as its text.
    for (const auto& [badge, ink] : {std::pair{50, 230}, std::pair{120, 10}}) {
        PixPointer picture(pixCreate(120, 30, 8));
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 120; ++x) {
                const bool inBadge = x >= 20 && x < 100 && y >= 5 && y < 25;
                const bool bar = y >= 10 && y < 20 && x >= 30 && x < 90 && (x - 30) % 12 < 4;
                pixSetPixel(picture.get(), x, y, bar ? ink : (inBadge ? badge : 240));
            }
        }
        PicturePreparation settings;
        settings.normalizePolarity = true;
        // The badge is 80 / 20 = 4 times as wide as it is high, well above this aspect.
        settings.badgeMinAspect = 1.8F;
        settings.binarization = Binarization::Global;
        const PreparedPicture prepared = preparePictureForTesseract(picture.get(), settings);
        ASSERT_TRUE(prepared.page) << badge;
        EXPECT_EQ(pixelAt(prepared.page.get(), 5, 15), 0U) << "the page around a badge of " << badge;
        // Column 23 is inside the badge but left of its first bar, which covers columns 30 to 33
        // and so holds column 32.
        EXPECT_EQ(pixelAt(prepared.page.get(), 23, 15), 0U) << "the fill of a badge of " << badge;
        EXPECT_EQ(pixelAt(prepared.page.get(), 32, 15), 1U) << "text of " << ink << " in a badge of " << badge;
    }
}

TEST(PreparePictureForTesseract, ASolidBarWithASoftEdgeIsNoBadgeAndStaysInk) {
    // A minus sign 24 by 8 before digits of its height: solid ink with the grey rim anti-aliasing gives it,
    // which is of another level than its fill as a badge's text is.
    PixPointer picture(pixCreate(120, 40, 8));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            const bool bar = x >= 10 && x < 34 && y >= 16 && y < 24;
            const bool rim = bar && (x == 10 || x == 33 || y == 16 || y == 23);
            const bool digit = y >= 6 && y < 34 && x >= 40 && (x - 40) % 16 < 5;
            // The rim is tested first because its pixels belong to the bar as well and would
            // otherwise be drawn as solid ink.
            pixSetPixel(picture.get(), x, y, rim ? 130 : (bar || digit ? 20 : 240));
        }
    }
    PicturePreparation settings;
    settings.normalizePolarity = true;
    // The bar is 24 / 8 = 3 times as wide as it is high, so its shape alone would let it pass for
    // a badge, and its fill would then turn white.
    settings.badgeMinAspect = 1.8F;
    settings.binarization = Binarization::Global;
    const PreparedPicture prepared = preparePictureForTesseract(picture.get(), settings);
    ASSERT_TRUE(prepared.page);
    EXPECT_EQ(pixelAt(prepared.page.get(), 22, 20), 1U) << "the bar's middle";
    EXPECT_EQ(pixelAt(prepared.page.get(), 42, 20), 1U) << "a digit";
}

TEST(PreparePictureForTesseract, OutlinedCharactersAreFilledButCountersStayOpen) {
    // Two rings 20 by 24 with a 2-pixel dark edge: one filled with a grey of its own, as an outlined character
    // is, the other open to the page, as the counter of a "0" is.
    PixPointer picture(pixCreate(100, 40, 8));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            l_uint32 level = 240;
            for (const auto& [left, inside] : {std::pair{10, 150}, std::pair{60, 240}}) {
                const bool inRing = x >= left && x < left + 20 && y >= 8 && y < 32;
                const bool edge = inRing && (x < left + 2 || x >= left + 18 || y < 10 || y >= 30);
                // A pixel outside this ring keeps the level found so far, so the second ring does
                // not wipe out the first.
                level = edge ? 20 : (inRing ? inside : level);
            }
            pixSetPixel(picture.get(), x, y, level);
        }
    }
    PicturePreparation settings;
    settings.binarization = Binarization::Global;
    const PreparedPicture hollow = preparePictureForTesseract(picture.get(), settings);
    ASSERT_TRUE(hollow.page);
    EXPECT_EQ(pixelAt(hollow.page.get(), 20, 20), 0U) << "one threshold leaves the outlined character hollow";

    // From the page's 240 to the edge's 20, the fill of 150 is 90 / 220, about 0.41, of the way to
    // ink, while the counter is no darker than the page.
    settings.outlineFillDarkness = 0.3F;
    const PreparedPicture filled = preparePictureForTesseract(picture.get(), settings);
    ASSERT_TRUE(filled.page);
    EXPECT_EQ(pixelAt(filled.page.get(), 20, 20), 1U) << "the outlined character's fill";
    EXPECT_EQ(pixelAt(filled.page.get(), 70, 20), 0U) << "the counter";
    EXPECT_EQ(pixelAt(filled.page.get(), 61, 20), 1U) << "the counter's edge";
}

TEST(PreparePictureForTesseract, ReadsColourPicturesByTheirLuminance) {
    PixPointer colour(pixCreate(40, 20, 32));
    // The bytes are red 0x10, green 0x30 and blue 0x80: a low luminance in spite of the stronger
    // blue, so the ink is the lighter of the two and the polarity has to be turned.
    pixSetAllArbitrary(colour.get(), 0x10308000);  // dark blue-green background (RGBA)
    for (int y = 5; y < 15; ++y) {
        for (int x = 10; x < 16; ++x) {
            pixSetPixel(colour.get(), x, y, 0xF0F0C000);  // pale yellow ink
        }
    }
    PicturePreparation settings;
    settings.normalizePolarity = true;
    settings.binarization = Binarization::Global;
    const PreparedPicture prepared = preparePictureForTesseract(colour.get(), settings);
    ASSERT_TRUE(prepared.page);
    EXPECT_EQ(pixelAt(prepared.page.get(), 0, 0), 0U);
    EXPECT_EQ(pixelAt(prepared.page.get(), 12, 10), 1U);
}

}  // namespace
}  // namespace trr::engines::tesseract
