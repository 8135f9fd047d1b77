#include "platform/clocknet_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace trr {
namespace {

using platform::LineReading;
using platform::RecognizedText;

TEST(ClockNetPanel, ClockTimeFormIsTheWholeTextTrimmedOfBlanks) {
    struct Case {
        const char* text;
        bool clockTime;
    };
    const std::array<Case, 18> cases{{
        {"12:34", true},
        {" 1:02.5 ", true},
        {"\u22129:05", true},
        {"\u201310:39,12", true},
        {"-123:45.678", true},
        {"O1:02", true},
        {"\uFF2F:59", true},
        {"4:1178", false},  // a lost full stop: two digits after the colon, then nothing but a fraction mark
        {"1234:56", false},
        {":34", false},
        {"12:3", false},
        {"12:34.", false},
        {"12:34.5678", false},
        {"12:34 \uFFFD", false},
        {"--1:23", false},
        {"1:23:45", false},
        {"", false},
        {"   ", false},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::hasClockTimeForm(c.text), c.clockTime) << c.text;
    }
}

TEST(ClockNetPanel, FirstReadingSettlesALineWithoutColonOrWithSureClockTimes) {
    EXPECT_TRUE(platform::settlesTheLine({{"12:34", 0.95F}}));
    EXPECT_TRUE(platform::settlesTheLine({{"\uFFFD", 0.2F}, {"12:34", 0.9F}}));
    EXPECT_TRUE(platform::settlesTheLine({{"\uFFFD\uFFFD 12", 0.4F}}));
    EXPECT_TRUE(platform::settlesTheLine({{"12;34", 0.5F}}));
    EXPECT_TRUE(platform::settlesTheLine({}));
    EXPECT_FALSE(platform::settlesTheLine({{"12:34", 0.95F}, {"5:06", 0.6F}}));
    EXPECT_FALSE(platform::settlesTheLine({{"\u22129:05", 0.51F}}));
    // A colon in a reading that is no clock time: another network may read the clock the line holds.
    EXPECT_FALSE(platform::settlesTheLine({{"4:1178", 1.0F}}));
    EXPECT_FALSE(platform::settlesTheLine({{"\uFFFD32:50", 0.42F}}));
}

TEST(ClockNetPanel, MostConfidentClockReadingWins) {
    const std::vector<LineReading> signs{{{"\u20134:10", 0.55F}}, {{"\u22124:10", 0.81F}}};
    EXPECT_EQ(platform::mostConfidentClockReading(signs), 1U);

    // Text that is no clock time counts for nothing, however confident.
    const std::vector<LineReading> lostStop{{{"4:1178", 1.0F}}, {{"4:11.78", 0.73F}}};
    EXPECT_EQ(platform::mostConfidentClockReading(lostStop), 1U);

    // Two clock times found beat one, each counting with its confidence.
    const std::vector<LineReading> two{{{"0:30", 0.95F}}, {{"0:40.5", 0.38F}, {"0:30", 0.95F}}};
    EXPECT_EQ(platform::mostConfidentClockReading(two), 1U);

    const std::vector<LineReading> tie{{{"1:23", 0.7F}}, {{"7:23", 0.7F}}};
    EXPECT_EQ(platform::mostConfidentClockReading(tie), 0U);

    const std::vector<LineReading> none{{{"\uFFFD\uFFFD", 0.9F}}, {{"PM", 0.99F}}};
    EXPECT_EQ(platform::mostConfidentClockReading(none), 0U);
    EXPECT_EQ(platform::mostConfidentClockReading({}), 0U);
}

}  // namespace
}  // namespace trr
