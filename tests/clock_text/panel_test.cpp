/*
 * Checks the panel's three decisions on readings written out by hand, without a network or a
 * picture. firstReadingNeeds tells from the first network's reading how many others must read the
 * line, readsTheSameClockTimes whether two readings agree, and panelReading picks one of several
 * readings and drops from it the clock times that the others speak against. Each is handed
 * listedClockTime as its test of a clock time, so a text counts as one here only if it is in that
 * list.
 */
#include "clock_text/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace trr::clock_text {
namespace {

/// The clock-time form as the panel is given it; the form itself is clock_reading's, tested there. Here the
/// texts of these tests that have it.
bool listedClockTime(std::string_view text) {
    // The size is written out, so a text added must raise it. A size larger than the list would
    // leave empty views at its end, and an empty text would then pass for a clock time.
    constexpr std::array<std::string_view, 16> kClockTimes{
        "12:34",  "5:06", "\u22129:05", "\u20134:10", "\u22124:10", "4:10",  "4:11.78", "0:30",
        "0:40.5", "1:23", "7:23",       "17:23",      "0:19",       "10:19", "3:01",    "34:01"};
    return std::find(kClockTimes.begin(), kClockTimes.end(), text) != kClockTimes.end();
}

/// The texts of `reading`'s items; the panel keeps items as read, confidences with them.
std::vector<std::string> textsOf(const LineReading& reading) {
    std::vector<std::string> texts;
    for (const TextItem& item : reading) {
        texts.push_back(item.text);
    }
    return texts;
}

TEST(Panel, FirstReadingLeavesToTheOthersWhatItIsUnsureOf) {
    struct Case {
        LineReading first;
        ReadersNeeded needed;
    };
    // A text that has a colon but is no clock time is judged by its shape and not by its
    // confidence: 4:1178 asks for all at 1.0, while 20:48:24 with glyphs after it asks for none at
    // 0.25. In the last row one item that needs all outweighs two that need none.
    const std::vector<Case> cases{
        {{{"12:34", 0.995F}}, ReadersNeeded::none},
        {{{"12:34", 0.99F}}, ReadersNeeded::none},
        {{{"\uFFFD", 0.2F}, {"12:34", 0.99F}}, ReadersNeeded::none},
        // No colon, no clock time: words, an icon or grain, however unsure.
        {{{"\uFFFD\uFFFD 12", 0.4F}}, ReadersNeeded::none},
        {{{"12;34", 0.5F}}, ReadersNeeded::none},
        {{}, ReadersNeeded::none},
        {{{"12:34", 0.98F}}, ReadersNeeded::second},
        {{{"12:34", 0.9F}}, ReadersNeeded::second},
        {{{"12:34", 0.995F}, {"5:06", 0.95F}}, ReadersNeeded::second},
        {{{"12:34", 0.89F}}, ReadersNeeded::all},
        {{{"12:34", 0.95F}, {"5:06", 0.6F}}, ReadersNeeded::all},
        {{{"\u22129:05", 0.51F}}, ReadersNeeded::all},
        // A colon in a reading that is no clock time: another network may read the clock the line holds.
        {{{"4:1178", 1.0F}}, ReadersNeeded::all},
        {{{"\uFFFD32:50", 0.42F}}, ReadersNeeded::all},
        // A colon far from any clock time: among no digits, in a time of day with seconds, or after a clock
        // time and a space, before glyphs that hold no digit; each beside one that is near.
        {{{":\uFFFD", 0.54F}}, ReadersNeeded::none},
        {{{"\uFFFD: \uFFFD \uFFFD", 0.78F}}, ReadersNeeded::none},
        {{{"- :8", 0.01F}}, ReadersNeeded::all},
        {{{"8:", 0.92F}}, ReadersNeeded::all},
        {{{"\uFFFD :2", 0.56F}}, ReadersNeeded::all},
        {{{"20:48:24\uFFFD \uFFFD", 0.25F}}, ReadersNeeded::none},
        {{{"1:02:33", 0.99F}}, ReadersNeeded::none},
        {{{"20:48:2", 0.25F}}, ReadersNeeded::all},
        {{{"49:4:9", 0.46F}}, ReadersNeeded::all},
        {{{"12:34 \uFFFD", 0.95F}}, ReadersNeeded::none},
        {{{"12:34 \uFFFD,", 0.51F}}, ReadersNeeded::none},
        {{{"12:34\uFFFD", 0.95F}}, ReadersNeeded::all},
        {{{"12:34 4", 0.95F}}, ReadersNeeded::all},
        {{{"12:3 \uFFFD", 0.95F}}, ReadersNeeded::all},
        {{{"12:34 ", 0.95F}}, ReadersNeeded::all},
        {{{":\uFFFD", 0.54F}, {"20:48:24", 0.9F}, {"\uFFFD32:50", 0.42F}}, ReadersNeeded::all},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstReadingNeeds(c.first, listedClockTime), c.needed) << ::testing::PrintToString(textsOf(c.first));
    }
}

// Only the clock times of the two readings are compared, so neither a confidence nor another item
// of the line can make them differ.
TEST(Panel, SameClockTimesAreTheSameTextsInOrderWhateverElseIsRead) {
    EXPECT_TRUE(readsTheSameClockTimes({{"12:34", 0.95F}}, {{"12:34", 0.5F}}, listedClockTime));
    EXPECT_TRUE(readsTheSameClockTimes({{"\uFFFD", 0.9F}, {"12:34", 0.95F}}, {{"12:34", 0.5F}}, listedClockTime));
    // Neither side holds a clock time, and two empty lists count as agreement.
    EXPECT_TRUE(readsTheSameClockTimes({}, {{"PM", 0.5F}}, listedClockTime));
    EXPECT_FALSE(readsTheSameClockTimes({{"7:23", 0.98F}}, {{"1:23", 0.97F}}, listedClockTime));
    EXPECT_FALSE(readsTheSameClockTimes({{"7:23", 0.98F}}, {{"\uFFFD7:23", 0.97F}}, listedClockTime));
    // A sign read as another is no agreement: the panel's confidences choose between them.
    EXPECT_FALSE(readsTheSameClockTimes({{"\u22129:05", 0.95F}}, {{"\u20139:05", 0.9F}}, listedClockTime));
    // The same two times in another order do not agree, so comparing them as sets would not do.
    EXPECT_FALSE(
        readsTheSameClockTimes({{"0:30", 0.95F}, {"1:23", 0.9F}}, {{"1:23", 0.9F}, {"0:30", 0.9F}}, listedClockTime));
}

TEST(Panel, MostConfidentClockReadingWins) {
    const std::vector<LineReading> signs{{{"\u20134:10", 0.55F}}, {{"\u22124:10", 0.81F}}};
    EXPECT_EQ(panelReading(signs, listedClockTime).kept, 1U);

    // Text that is no clock time counts for nothing, however confident.
    const std::vector<LineReading> lostStop{{{"4:1178", 1.0F}}, {{"4:11.78", 0.73F}}};
    EXPECT_EQ(panelReading(lostStop, listedClockTime).kept, 1U);

    // Two clock times found beat one, each counting with its confidence.
    const std::vector<LineReading> two{{{"0:30", 0.95F}}, {{"0:40.5", 0.38F}, {"0:30", 0.95F}}};
    // The second reading weighs 0.38 + 0.95 = 1.33 against 0.95. The weights are sums: by the
    // average, 0.665, the second would lose.
    EXPECT_EQ(panelReading(two, listedClockTime).kept, 1U);

    // At equal weight the earlier reading stays, so the order in which the readings are passed
    // matters.
    const std::vector<LineReading> tie{{{"1:23", 0.7F}}, {{"7:23", 0.7F}}};
    EXPECT_EQ(panelReading(tie, listedClockTime).kept, 0U);

    // With no clock time anywhere the readings tie at nothing, so the first is kept with its texts
    // as they are, although the second is surer.
    const std::vector<LineReading> none{{{"\uFFFD\uFFFD", 0.9F}}, {{"PM", 0.99F}}};
    EXPECT_EQ(panelReading(none, listedClockTime).kept, 0U);
    EXPECT_EQ(textsOf(panelReading(none, listedClockTime).reading), textsOf(none[0]));
    // Without readings kept is 0 all the same, though no reading has that index, so a caller must
    // not use it as one before it knows that there are readings.
    EXPECT_EQ(panelReading({}, listedClockTime).kept, 0U);
    EXPECT_TRUE(panelReading({}, listedClockTime).reading.empty());
}

// A clock time is weighed, together with the readings that have the same digits, against the clock
// times that differ from it, and must outweigh them. One that a single network reads against other
// digits needs more than one and a half times their sum. Where several networks read the line, it
// must also reach about a third by itself.
TEST(Panel, ClockTimeThatTheOtherReadingsGainsayIsLeftOut) {
    struct Case {
        const char* what;
        std::vector<LineReading> readings;
        std::vector<std::string> kept;
    };
    // With 0.3 + 0.3 = 0.6 against it, a lone 1:23 needs more than 0.6 * 1.5 = 0.9, so 0.91 stands
    // and 0.9 goes. Read by two, 0.35 + 0.3 = 0.65 passes 0.6 and stands, while 0.35 + 0.25 = 0.6
    // goes. A time with a digit more is not outweighed by those that lost it: 10:19 at 0.6 stands
    // against 0.94 + 0.87 = 1.81.
    const std::vector<Case> cases{
        {"three clock times, the kept one outweighed by the other two together",
         {{{"0:40.5", 0.88F}}, {{"0:30", 0.35F}}, {{"5:06", 0.69F}}},
         {}},
        {"equal weight against it gainsays it", {{{"1:23", 0.6F}}, {{"7:23", 0.3F}}, {{"5:06", 0.3F}}}, {}},
        {"alone against other digits, half again as sure as the others together it stands",
         {{{"1:23", 0.91F}}, {{"7:23", 0.3F}}, {{"5:06", 0.3F}}},
         {"1:23"}},
        {"alone against other digits, barely half again as sure it goes",
         {{{"1:23", 0.9F}}, {{"7:23", 0.3F}}, {{"5:06", 0.3F}}},
         {}},
        {"read by two, just above the third it stands",
         {{{"1:23", 0.35F}}, {{"1:23", 0.3F}}, {{"5:06", 0.6F}}},
         {"1:23"}},
        {"read by two, as sure together as the third it goes",
         {{{"1:23", 0.35F}}, {{"1:23", 0.25F}}, {{"5:06", 0.6F}}},
         {}},
        {"against other digits, below a third it goes, however many read it alike",
         {{{"1:23", 0.33F}}, {{"1:23", 0.3F}}, {{"5:06", 0.1F}}},
         {}},
        {"against the same digits with a sign, just surer it stands",
         {{{"\u22124:10", 0.51F}}, {{"4:10", 0.5F}}},
         {"\u22124:10"}},
        {"a network that reads it too weighs for it, its sign aside",
         {{{"\u22129:05", 0.5F}}, {{"\u20139:05", 0.4F}}, {{"12:34", 0.45F}}},
         {"\u22129:05"}},
        {"readings that are no clock time gainsay nothing",
         {{{"12:34", 0.34F}}, {{"\uFFFD2:34", 0.9F}}, {{"12:3\uFFFD", 0.8F}}},
         {"12:34"}},
        {"but below a third, a clock time that no other network reads is a guess",
         {{{"12:34", 0.33F}}, {{"\uFFFD2:34", 0.9F}}, {{"12:3\uFFFD", 0.8F}}},
         {}},
        {"read by one network alone it stands, however unsure", {{{"12:34", 0.1F}}}, {"12:34"}},
        {"of two clock times of a line only the gainsaid one goes; the words stay",
         {{{"\uFFFD", 0.9F}, {"0:30", 0.7F}, {"1:23", 0.5F}},
          {{"0:30", 0.6F}, {"7:23", 0.3F}},
          {{"0:30", 0.5F}, {"5:06", 0.3F}}},
         {"\uFFFD", "0:30"}},
        {"a gainsaid clock time counts for nothing in the choice",
         {{{"\uFFFD", 0.9F}, {"0:30", 0.7F}, {"1:23", 0.5F}}, {{"0:30", 0.6F}, {"7:23", 0.8F}}},
         {"0:30", "7:23"}},
        {"a lost digit that the other two read alike, surer together",
         {{{"7:23", 0.98F}}, {{"17:23", 0.97F}}, {{"17:23", 0.96F}}},
         {"17:23"}},
        {"a digit that two lost and one read: the one stands, however much surer the two",
         {{{"0:19", 0.94F}}, {{"10:19", 0.6F}}, {{"0:19", 0.87F}}},
         {"10:19"}},
        {"a digit lost in the middle of the minutes",
         {{{"3:01", 0.92F}}, {{"34:01", 0.41F}}, {{"3:01", 0.36F}}},
         {"34:01"}},
        {"a digit read by one network alone below a third is a guess, and the reading that lost it goes too",
         {{{"7:23", 0.9F}}, {{"17:23", 0.2F}}},
         {}},
        {"a glyph more that is no digit is no lost digit", {{{"7:23", 0.9F}}, {{"7:23.", 0.2F}}}, {"7:23"}},
        {"another reading's second clock time that the kept one holds gainsays nothing",
         {{{"0:30", 0.4F}, {"1:23", 0.5F}}, {{"1:23", 0.3F}, {"0:30", 0.2F}}},
         {"0:30", "1:23"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textsOf(panelReading(c.readings, listedClockTime).reading), c.kept) << c.what;
    }
}

}  // namespace
}  // namespace trr::clock_text
