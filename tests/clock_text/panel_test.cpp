#include "clock_text/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace trr::clock_text {
namespace {

/// The clock-time form as the panel is given it; the form itself is clock_reading's, tested there. Here the
/// texts of these tests that have it.
bool listedClockTime(std::string_view text) {
    constexpr std::array<std::string_view, 10> kClockTimes{"12:34",   "5:06", "\u22129:05", "\u20134:10", "\u22124:10",
                                                           "4:11.78", "0:30", "0:40.5",     "1:23",       "7:23"};
    return std::find(kClockTimes.begin(), kClockTimes.end(), text) != kClockTimes.end();
}

TEST(Panel, FirstReadingSettlesALineWithoutColonOrWithSureClockTimes) {
    EXPECT_TRUE(settlesTheLine({{"12:34", 0.95F}}, listedClockTime));
    EXPECT_TRUE(settlesTheLine({{"\uFFFD", 0.2F}, {"12:34", 0.9F}}, listedClockTime));
    EXPECT_TRUE(settlesTheLine({{"\uFFFD\uFFFD 12", 0.4F}}, listedClockTime));
    EXPECT_TRUE(settlesTheLine({{"12;34", 0.5F}}, listedClockTime));
    EXPECT_TRUE(settlesTheLine({}, listedClockTime));
    EXPECT_FALSE(settlesTheLine({{"12:34", 0.95F}, {"5:06", 0.6F}}, listedClockTime));
    EXPECT_FALSE(settlesTheLine({{"\u22129:05", 0.51F}}, listedClockTime));
    // A colon in a reading that is no clock time: another network may read the clock the line holds.
    EXPECT_FALSE(settlesTheLine({{"4:1178", 1.0F}}, listedClockTime));
    EXPECT_FALSE(settlesTheLine({{"\uFFFD32:50", 0.42F}}, listedClockTime));
}

TEST(Panel, MostConfidentClockReadingWins) {
    const std::vector<LineReading> signs{{{"\u20134:10", 0.55F}}, {{"\u22124:10", 0.81F}}};
    EXPECT_EQ(mostConfidentClockReading(signs, listedClockTime), 1U);

    // Text that is no clock time counts for nothing, however confident.
    const std::vector<LineReading> lostStop{{{"4:1178", 1.0F}}, {{"4:11.78", 0.73F}}};
    EXPECT_EQ(mostConfidentClockReading(lostStop, listedClockTime), 1U);

    // Two clock times found beat one, each counting with its confidence.
    const std::vector<LineReading> two{{{"0:30", 0.95F}}, {{"0:40.5", 0.38F}, {"0:30", 0.95F}}};
    EXPECT_EQ(mostConfidentClockReading(two, listedClockTime), 1U);

    const std::vector<LineReading> tie{{{"1:23", 0.7F}}, {{"7:23", 0.7F}}};
    EXPECT_EQ(mostConfidentClockReading(tie, listedClockTime), 0U);

    const std::vector<LineReading> none{{{"\uFFFD\uFFFD", 0.9F}}, {{"PM", 0.99F}}};
    EXPECT_EQ(mostConfidentClockReading(none, listedClockTime), 0U);
    EXPECT_EQ(mostConfidentClockReading({}, listedClockTime), 0U);
}

}  // namespace
}  // namespace trr::clock_text
