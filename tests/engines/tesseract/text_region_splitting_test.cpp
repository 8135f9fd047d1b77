/*
 * Checks how the words of a line are joined or cut into regions by the gaps between them, how a
 * symbol standing apart is cut off a word, and how a colon with a tail is turned into a semicolon.
 * Words and glyphs are laid out by their pixel extents, one function is run on them, and the
 * resulting texts are compared. Gap limits are fractions of the line height, so on the 20-pixel
 * line used here a limit of 0.2 means 4 pixels. In the tables, each case carries a description
 * that is printed when it fails.
 */
#include "engines/tesseract/text_region_splitting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trr::engines::tesseract {
namespace {

// Words are laid out on a line 20 pixels high; each case gives the words with their extents.
constexpr int kLineHeight = 20;

RegionRules shippedLikeRules() {
    RegionRules rules;
    // 30 pixels on the test line: the 22 between "9:41" and "AM" stay a space, the 74 between "3"
    // and "1:23.45" cut the line.
    rules.splitGap = 1.5F;
    // 4 pixels, much less than the limit for ordinary words, so an icon 6 pixels from a clock
    // still becomes a region of its own.
    rules.symbolSplitGap = 0.2F;
    // Letters read with less than this count as an icon: "HW" at 0.5 is cut off, "PM" at 0.95 is
    // not. Digits are spared, as "576" and ":06" join at 0.3.
    rules.symbolConfidence = 0.85F;
    // 7 pixels: the 5 between "80:" and "36" are closed without a space, the 8 between "Lap" and
    // "3" are not.
    rules.joinGap = 0.35F;
    // Needed for the "X" cases, whose confidence of 0.9 and more is too high for the rule on
    // unsure letters.
    rules.loneLetterIsSymbol = true;
    // 20 pixels, and only between digits: "80:" and "36" close up over 15 pixels, while "Time:"
    // keeps its space over 10.
    rules.colonJoinGap = 1.0F;
    return rules;
}

std::vector<std::string> texts(const std::vector<TextRegion>& regions) {
    std::vector<std::string> result;
    for (const TextRegion& region : regions) {
        result.push_back(region.text);
    }
    return result;
}

struct SplitCase {
    const char* what;
    std::vector<LineWord> words;
    std::vector<std::string> regions;
};

TEST(SplitLineIntoRegions, CutsAtWideGapsAndBesideIconsOnly) {
    // In the case with an empty word the gap runs from 40 to 56, which is 16 pixels and so a
    // space. Measured from the empty word's end at 50 it would be 6, below the join limit of 7,
    // and the text would become "5:07left".
    const std::vector<SplitCase> cases = {
        {"a word space keeps a clock and its suffix together",
         {{"12:34", 0.95F, 0, 50}, {"PM", 0.95F, 60, 80}},
         {"12:34 PM"}},
        {"a monospace word space (about one line height) still keeps them together",
         {{"9:41", 0.95F, 0, 40}, {"AM", 0.95F, 62, 80}},
         {"9:41 AM"}},
        {"a distant label is its own region",
         {{"Lap", 0.95F, 0, 30}, {"3", 0.95F, 38, 46}, {"1:23.45", 0.95F, 120, 190}},
         {"Lap 3", "1:23.45"}},
        {"two clocks far apart on one row", {{"0:42", 0.95F, 0, 40}, {"3:15", 0.95F, 200, 240}}, {"0:42", "3:15"}},
        {"an icon read as a symbol, close beside the clock",
         {{"\xC2\xBB", 0.9F, 0, 12}, {"1:04", 0.95F, 18, 58}},
         {"\xC2\xBB", "1:04"}},
        {"an icon read as letters the engine is unsure of",
         {{"HW", 0.5F, 0, 16}, {"-14:15", 0.93F, 22, 80}},
         {"HW", "-14:15"}},
        {"an icon read as one sure letter, on either side",
         {{"X", 0.9F, 0, 12}, {"-56:28", 0.9F, 20, 80}, {"X", 0.95F, 88, 100}},
         {"X", "-56:28", "X"}},
        {"a gap narrower than a third of the line is inside one word",
         {{"80:", 0.9F, 0, 30}, {"36", 0.9F, 35, 55}},
         {"80:36"}},
        {"digit groups a monospace space apart at their colon are one word, whichever side holds the colon",
         {{"80:", 0.9F, 0, 30}, {"36", 0.9F, 45, 65}, {"576", 0.3F, 120, 150}, {":06", 0.3F, 165, 190}},
         {"80:36", "576:06"}},
        {"a label ending in a colon keeps its space",
         {{"Time:", 0.9F, 0, 50}, {"0:42", 0.9F, 60, 100}},
         {"Time: 0:42"}},
        {"words without text are left out, and the gap is measured from the last word with text",
         {{"5:07", 0.9F, 0, 40}, {"", 0.1F, 45, 50}, {"left", 0.9F, 56, 90}},
         {"5:07 left"}},
        {"a line of empty words has no region", {{"", 0.2F, 0, 10}}, {}},
    };
    for (const SplitCase& testCase : cases) {
        EXPECT_EQ(texts(splitLineIntoRegions(testCase.words, kLineHeight, shippedLikeRules())), testCase.regions)
            << testCase.what;
    }
}

std::vector<std::string> wordTexts(const std::vector<LineWord>& words) {
    std::vector<std::string> result;
    for (const LineWord& word : words) {
        result.push_back(word.text);
    }
    return result;
}

TEST(SplitOffDetachedSymbols, CutsOffAnIconAtEitherEndOnlyWhereItStandsApart) {
    struct GlyphCase {
        const char* what;
        std::vector<WordGlyph> glyphs;
        std::vector<std::string> words;
    };
    // Glyphs 8 pixels wide with 1-pixel gaps, on a line 20 pixels high; the rule cuts at gaps above 2 pixels.
    const std::vector<GlyphCase> cases = {
        {"an icon after the clock, 4 pixels apart",
         {{"9", 0, 8}, {"5", 9, 17}, {":", 18, 22}, {"0", 23, 31}, {"3", 32, 40}, {"\xC2\xBB", 44, 52}},
         {"95:03", "\xC2\xBB"}},
        {"an icon before it", {{"\xC2\xB0", 0, 8}, {"1", 12, 20}, {":", 21, 25}, {"0", 26, 34}}, {"\xC2\xB0", "1:0"}},
        {"a symbol as close as the other characters stays", {{"1", 0, 8}, {"2", 9, 17}, {")", 18, 22}}, {"12)"}},
        {"the clock's own punctuation and signs stay, however far",
         {{"-", 0, 8}, {"1", 14, 22}, {":", 23, 27}, {"0", 28, 36}, {"2", 37, 45}, {".", 52, 55}},
         {"-1:02."}},
        {"letters stay", {{"1", 0, 8}, {"2", 9, 17}, {"h", 24, 32}}, {"12h"}},
        {"a word of symbols alone stays whole", {{"\xC2\xBB", 0, 8}, {"\xC2\xBB", 14, 22}}, {"\xC2\xBB\xC2\xBB"}},
        {"no glyphs, no word", {}, {}},
    };
    for (const GlyphCase& testCase : cases) {
        // The 0.8 is the confidence of the whole word, since glyphs carry none of their own; the
        // parts cut from it take it over.
        const std::vector<LineWord> words = splitOffDetachedSymbols(testCase.glyphs, 0.8F, kLineHeight, 0.1F);
        EXPECT_EQ(wordTexts(words), testCase.words) << testCase.what;
    }
    // Each part must have the extents of its own glyphs, 0 to 8 and 14 to 22, because splitting a
    // line into regions measures gaps from these edges.
    const std::vector<LineWord> words =
        splitOffDetachedSymbols({{"7", 0, 8}, {"\xC2\xBB", 14, 22}}, 0.8F, kLineHeight, 0.1F);
    ASSERT_EQ(words.size(), 2U);
    EXPECT_EQ(words[0].right, 8);
    EXPECT_EQ(words[1].left, 14);
    EXPECT_FLOAT_EQ(words[1].confidence, 0.8F);
}

TEST(ReadTailedColonsAsSemicolons, OnlyAColonReachingBelowTheDigitsBesideItBecomesASemicolon) {
    struct ColonCase {
        const char* what;
        std::vector<WordGlyph> glyphs;
        std::string text;
    };
    // Digits 28 pixels high from row 37 to 65; the rule allows a colon 0.12 of that (3.4 pixels) lower.
    std::vector<ColonCase> cases = {
        {"a semicolon's tail 5 pixels below the digits",
         {{"1", 65, 82, 37, 65}, {"2", 86, 105, 37, 65}, {":", 111, 115, 42, 70}, {"3", 120, 139, 37, 65}},
         "12;3"},
        {"a colon ending at the baseline", {{"2", 0, 19, 37, 65}, {":", 22, 26, 43, 65}, {"3", 30, 49, 37, 65}}, "2:3"},
        {"a colon a pixel or two low stays",
         {{"2", 0, 19, 37, 65}, {":", 22, 26, 43, 67}, {"3", 30, 49, 37, 65}},
         "2:3"},
        {"a tail beside a digit on one side only is enough", {{":", 0, 4, 42, 70}, {"4", 8, 27, 37, 65}}, ";4"},
        {"a low colon beside letters stays",
         {{"a", 0, 12, 45, 65}, {":", 14, 18, 50, 70}, {"b", 20, 32, 37, 65}},
         "a:b"},
        {"a comma stays a comma", {{"2", 0, 19, 37, 65}, {",", 22, 26, 58, 70}, {"3", 30, 49, 37, 65}}, "2,3"},
        {"a colon alone stays", {{":", 0, 4, 42, 70}}, ":"},
    };
    for (ColonCase& testCase : cases) {
        // The digits end at row 65. A colon ending at 70 is 5 pixels lower, more than 0.12 * 28 =
        // 3.36, and changes; one ending at 67 is 2 lower and stays.
        readTailedColonsAsSemicolons(testCase.glyphs, 0.12F);
        std::string text;
        for (const WordGlyph& glyph : testCase.glyphs) {
            text += glyph.text;
        }
        EXPECT_EQ(text, testCase.text) << testCase.what;
    }
    // This colon ends 10 pixels below the digits, so its staying a colon shows that 0 turns the
    // rule off instead of allowing no tail at all.
    std::vector<WordGlyph> switchedOff = {{"1", 0, 19, 37, 65}, {":", 22, 26, 42, 75}, {"2", 30, 49, 37, 65}};
    readTailedColonsAsSemicolons(switchedOff, 0);
    EXPECT_EQ(switchedOff[1].text, ":");
}

TEST(SplitLineIntoRegions, RulesSwitchedOffKeepTheLineAsTheEngineSpacedIt) {
    // Under the rules used above, the 3 pixels after "80:" would be closed and the 220 before
    // "4:02" would cut; with default rules both become a plain space.
    const std::vector<LineWord> words = {
        {"Lap", 0.9F, 0, 30}, {"80:", 0.9F, 34, 60}, {"36", 0.9F, 63, 80}, {"4:02", 0.9F, 300, 340}};
    EXPECT_EQ(texts(splitLineIntoRegions(words, kLineHeight, RegionRules{})),
              std::vector<std::string>{"Lap 80: 36 4:02"});
}

TEST(SplitLineIntoRegions, EachRegionHasTheMeanConfidenceOfItsOwnWords) {
    // The first region has (0.88 + 0.92) / 2 = 0.9. A mean over the whole line would be 0.85, so a
    // value shared between the regions would fail both checks.
    const std::vector<LineWord> words = {{"Time", 0.88F, 0, 40}, {"left", 0.92F, 48, 80}, {"4:02", 0.75F, 300, 340}};
    const std::vector<TextRegion> regions = splitLineIntoRegions(words, kLineHeight, shippedLikeRules());
    ASSERT_EQ(regions.size(), 2U);
    EXPECT_FLOAT_EQ(regions[0].confidence, 0.9F);
    EXPECT_FLOAT_EQ(regions[1].confidence, 0.75F);
}

}  // namespace
}  // namespace trr::engines::tesseract
