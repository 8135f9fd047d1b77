#include "app/clock_text_recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clock_reading/clock_time_filter.h"
#include "clock_reading/text_recognition.h"
#include "platform/decoded_image.h"

namespace trr {
namespace {

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// Every reading the recognizer gives for a picture of tests/clock_text/pictures/, in order.
std::vector<TextReading> readPicture(const std::string& name) {
    const std::vector<std::uint8_t> bytes = fileBytes("tests/clock_text/pictures/" + name + ".png");
    std::optional<platform::DecodedImage> image = platform::decodeImage(bytes);
    EXPECT_TRUE(image.has_value()) << name;
    if (!image) {
        return {};
    }
    const auto recognizer = app::makeClockTextRecognizer(std::vector<std::string>{TRR_CLOCKNET_WEIGHTS});
    return recognizeText(*image, *recognizer);
}

std::string describe(const std::vector<TextReading>& readings) {
    std::string text;
    for (const TextReading& reading : readings) {
        text += "[" + reading.text + " @" + std::to_string(reading.confidence) + "] ";
    }
    return text;
}

TEST(ClockTextRecognizer, PerformFailsWhenTheModelCannotBeLoaded) {
    const std::vector<std::uint8_t> bytes = fileBytes("tests/clock_text/pictures/clock_dark_on_light.png");
    std::optional<platform::DecodedImage> image = platform::decodeImage(bytes);
    ASSERT_TRUE(image.has_value());
    // A panel fails whole when any of its networks is missing, and so does a panel of none.
    const std::vector<std::vector<std::string>> panels{
        {"tests/clock_text/pictures/missing.weights"},
        {TRR_CLOCKNET_WEIGHTS, "tests/clock_text/pictures/missing.weights"},
        {}};
    for (const std::vector<std::string>& panel : panels) {
        const auto recognizer = app::makeClockTextRecognizer(panel);
        TextRecognitionRequest request;
        EXPECT_FALSE(recognizer->perform(*image, request)) << panel.size() << " networks";
    }
}

TEST(ClockTextRecognizer, ReadsClearClocksExactlyWithTheirSigns) {
    struct Case {
        const char* picture;
        const char* clock;
    };
    const std::array<Case, 5> cases{{
        {"clock_dark_on_light", "12:34"},
        {"minus_light_on_dark", "\u22123:05"},  // U+2212 stays a minus sign
        {"en_dash_fraction", "\u20131:02.5"},   // U+2013 stays an en dash
        {"seven_segment", "12:34"},
        {"small_clock", "4:05"},  // 12 px text
    }};
    for (const Case& c : cases) {
        const std::vector<TextReading> readings = readPicture(c.picture);
        ASSERT_EQ(readings.size(), 1U) << c.picture << ": " << describe(readings);
        EXPECT_EQ(readings[0].text, c.clock) << c.picture;
        EXPECT_GT(readings[0].confidence, 0.0F) << c.picture;
        EXPECT_LE(readings[0].confidence, 1.0F) << c.picture;
    }
}

TEST(ClockTextRecognizer, OtherTextReadsAsSomethingThatIsNoClockTime) {
    for (const char* picture : {"clock_with_suffix", "word"}) {
        const std::vector<TextReading> readings = readPicture(picture);
        ASSERT_FALSE(readings.empty()) << picture;
        for (const TextReading& reading : readings) {
            EXPECT_FALSE(clockCandidateFromReading(reading).has_value()) << picture << ": " << describe(readings);
            EXPECT_NE(reading.text.find("\ufffd"), std::string::npos) << picture << ": " << describe(readings);
        }
    }
}

TEST(ClockTextRecognizer, RegionsAreReadApartAndInReadingOrder) {
    const std::vector<TextReading> apart = readPicture("two_clocks_apart");
    ASSERT_EQ(apart.size(), 2U) << describe(apart);
    EXPECT_EQ(apart[0].text, "1:00");
    EXPECT_EQ(apart[1].text, "2:30");

    const std::vector<TextReading> labelled = readPicture("label_above_clock");
    ASSERT_EQ(labelled.size(), 2U) << describe(labelled);
    EXPECT_FALSE(clockCandidateFromReading(labelled[0]).has_value()) << describe(labelled);
    EXPECT_EQ(labelled[1].text, "0:42");
}

TEST(ClockTextRecognizer, AnIconBesideAClockIsReadApartButAGlyphGluedToItIsNot) {
    const std::vector<TextReading> icon = readPicture("icon_beside_clock");  // a play sign, a blank, 4:02
    ASSERT_EQ(icon.size(), 1U) << describe(icon);
    EXPECT_EQ(icon[0].text, "4:02");

    // A clock face with a gap of a third of the line's height before 9:49, which the network reads as no blank
    const std::vector<TextReading> close = readPicture("clock_face_close_to_clock");
    ASSERT_EQ(close.size(), 1U) << describe(close);
    EXPECT_EQ(close[0].text, "9:49");

    const std::vector<TextReading> glued = readPicture("glyph_glued_to_clock");  // #12:34
    ASSERT_FALSE(glued.empty());
    for (const TextReading& reading : glued) {
        EXPECT_FALSE(clockCandidateFromReading(reading).has_value()) << describe(glued);
    }
}

TEST(ClockTextRecognizer, ASemicolonWhoseTailIsAPixelIsNoColon) {
    // 11 px text: the semicolon's tail reaches a pixel below the digits. The digits are read, and the
    // semicolon as no colon: as ";" where the network took it for a colon and its tail was measured (the
    // rule's own cases are in tests/clock_text/line_rules_test.cpp), or as U+FFFD where the network saw a
    // glyph outside its alphabet, as the first network does here (its tail read as a comma after it).
    const std::vector<TextReading> semicolon = readPicture("small_semicolon");
    ASSERT_EQ(semicolon.size(), 1U) << describe(semicolon);
    const std::string& text = semicolon[0].text;
    ASSERT_TRUE(text.size() >= 5 && text.starts_with("12") && text.ends_with("34")) << describe(semicolon);
    const std::string between = text.substr(2, text.size() - 4);
    EXPECT_TRUE(between == ";" || between.starts_with("\ufffd")) << describe(semicolon);
    EXPECT_EQ(between.find(':'), std::string::npos) << describe(semicolon);
    EXPECT_FALSE(clockCandidateFromReading(semicolon[0]).has_value()) << describe(semicolon);

    const std::vector<TextReading> colon = readPicture("small_colon");  // the same text with a colon
    ASSERT_EQ(colon.size(), 1U) << describe(colon);
    EXPECT_EQ(colon[0].text, "12:34");
}

TEST(ClockTextRecognizer, AClockLostInTheBackgroundsGrainIsFoundOnASecondLook) {
    // Grain as wide as the text's contrast: the first look finds only pieces of grain and reads no time.
    const std::vector<TextReading> readings = readPicture("clock_on_grain");
    ASSERT_EQ(readings.size(), 1U) << describe(readings);
    EXPECT_EQ(readings[0].text, "7:17");
}

TEST(ClockTextRecognizer, SegmentDigitsInABezelAreFoundOnALookAtTheMedianFilteredPicture) {
    // Large glowing LED digits on a dark screen in a light bezel: the first looks find the segments apart.
    const std::vector<TextReading> readings = readPicture("segment_display_in_bezel");
    ASSERT_EQ(readings.size(), 1U) << describe(readings);
    EXPECT_EQ(readings[0].text, "6:58");
}

TEST(ClockTextRecognizer, SegmentsThatStandApartAreFoundAsDigitsFromAfar) {
    // Qt's LCD number, its segments drawn apart with bevels: the first looks find rows of segments and read
    // no time. Seen from afar they join into the digits, read on the picture itself.
    const std::vector<TextReading> lcd = readPicture("lcd_segments_apart");
    const auto isClock = [](const TextReading& reading) { return reading.text == "2:33"; };
    EXPECT_EQ(std::count_if(lcd.begin(), lcd.end(), isClock), 1) << describe(lcd);

    // xclock's "08:16 PM" in its window's frame: the first look reads the digits about the colon and the
    // glyphs after them. Seen from afar "PM" blurs into nothing it reads, so that line is not read from there.
    const std::vector<TextReading> suffix = readPicture("time_of_day_with_suffix_in_frame");
    for (const TextReading& reading : suffix) {
        EXPECT_FALSE(clockCandidateFromReading(reading).has_value()) << describe(suffix);
    }
}

TEST(ClockTextRecognizer, NoLaterLookReadsPartOfALineReadWholeAsMoreThanAClockTime) {
    // rxvt's "[22:39:27]" log stamp: the first look reads the time of day with its seconds. On the median
    // filtered picture the line finder finds "39:27" alone, which a read there would take for a clock time.
    const std::vector<TextReading> stamp = readPicture("time_of_day_stamp_in_a_log");
    ASSERT_FALSE(stamp.empty());
    for (const TextReading& reading : stamp) {
        EXPECT_FALSE(clockCandidateFromReading(reading).has_value()) << describe(stamp);
    }
}

TEST(ClockTextRecognizer, AGlyphGluedToASmallBlurredClockStaysInItsLineOnEveryLook) {
    // "x12:34" at 12 px, blurred: split in three classes, the faint edge of the x is no ink, and the line
    // without it reads "12:34". The later looks read the first look's line wherever it was found.
    const std::vector<TextReading> readings = readPicture("glyph_glued_to_blurred_clock");
    ASSERT_FALSE(readings.empty());
    for (const TextReading& reading : readings) {
        EXPECT_FALSE(clockCandidateFromReading(reading).has_value()) << describe(readings);
    }
}

TEST(ClockTextRecognizer, AnUnsureTimeOnALaterLookDoesNotReplaceTheFirst) {
    // "x12:34" blurred on a checked texture: on the median filtered picture the x is gone, and what is left
    // reads "02:34", unsure of its first digit. The first look's reading, with the x as a glyph outside the
    // alphabet, stands.
    const std::vector<TextReading> readings = readPicture("glyph_glued_to_clock_on_texture");
    ASSERT_EQ(readings.size(), 1U) << describe(readings);
    EXPECT_EQ(readings[0].text, "\ufffd12:34");
}

TEST(ClockTextRecognizer, BlankPictureHasNoRegions) { EXPECT_TRUE(readPicture("blank").empty()); }

}  // namespace
}  // namespace trr
