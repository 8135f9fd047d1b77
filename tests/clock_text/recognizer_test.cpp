#include "clock_text/recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock_reading/clock_time_filter.h"
#include "clock_text/line_finding.h"
#include "clock_text/looks.h"
#include "platform/decoded_image.h"
#include "tests/support/clock_text_pictures.h"
#include "tests/support/counting_network.h"

namespace trr::clock_text {
namespace {

using testing::CountingNetwork;
using testing::NetworkCalls;
using testing::picture;
using testing::textsOf;

constexpr ClockTimeTests kClockTimeTests{textHasClockTimeForm, textHoldsColonBetweenDigits};

/// A probability a step that makes a clock time of five characters sure (0.995), one that leaves it unsure
/// (0.44), and one that makes it a guess, below kLeastLoneClockTimeConfidence (0.24).
constexpr float kSure = 0.999F;
constexpr float kUnsure = 0.85F;
constexpr float kGuess = 0.75F;

GreyView viewOf(const platform::DecodedImage& image) {
    return {image.greyPixels().data(), image.width(), image.height()};
}

/// One network of a panel: how it reads each line it is given (see CountingNetwork) and how sure it is.
struct Scripted {
    std::vector<std::string> scripts;
    float probability = kSure;
};

/// A recognizer over a panel of counting networks, and what each of them was asked.
struct CountedPanel {
    std::vector<std::shared_ptr<NetworkCalls>> calls;
    Recognizer recognizer;

    explicit CountedPanel(const std::vector<Scripted>& networks)
        : calls(makeCalls(networks.size())), recognizer(loaderFor(networks, calls), kClockTimeTests) {}

    [[nodiscard]] std::vector<std::size_t> counts() const {
        std::vector<std::size_t> counts;
        for (const auto& network : calls) {
            counts.push_back(network->count());
        }
        return counts;
    }

private:
    static std::vector<std::shared_ptr<NetworkCalls>> makeCalls(std::size_t count) {
        std::vector<std::shared_ptr<NetworkCalls>> calls;
        for (std::size_t i = 0; i < count; ++i) {
            calls.push_back(std::make_shared<NetworkCalls>());
        }
        return calls;
    }

    static Recognizer::PanelLoader loaderFor(std::vector<Scripted> networks,
                                             std::vector<std::shared_ptr<NetworkCalls>> calls) {
        return [networks = std::move(networks), calls = std::move(calls)] {
            std::vector<std::unique_ptr<LineReader>> panel;
            for (std::size_t i = 0; i < networks.size(); ++i) {
                panel.push_back(std::make_unique<LineReader>(
                    std::make_unique<CountingNetwork>(networks[i].scripts, networks[i].probability, calls[i])));
            }
            return panel;
        };
    }
};

// One line, "12:34" in clear print: what each network of the panel reads is scripted.
TEST(Recognizer, ThePanelReadsTheOtherNetworksOnlyWhenTheFirstIsUnsure) {
    struct Case {
        const char* what;
        std::vector<Scripted> networks;
        std::vector<std::size_t> readings;  ///< lines each network read
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"no colon: no clock time, whatever the others read",
         {{{"1_2_3_4"}}, {{"1_2_:_3_4"}}, {{"1_2_:_3_4"}}},
         {1, 0, 0},
         {"1234"}},
        {"a sure clock time", {{{"1_2_:_3_4"}}, {{"1_2_:_3_9"}}, {{"1_2_:_3_8"}}}, {1, 0, 0}, {"12:34"}},
        {"an unsure clock time: the surest of the three",
         {{{"1_2_:_3_4"}, kGuess}, {{"1_2_:_3_9"}}, {{"1_2_:_3_8"}, kGuess}},
         {1, 1, 1},
         {"12:39"}},
        {"an unsure clock time that the others do not read as one",
         {{{"1_2_:_3_4"}, kUnsure}, {{"1_2_3_4"}}, {{"?_1_2_:_3_4"}}},
         {1, 1, 1},
         {"12:34"}},
        {"a colon in no clock time", {{{"1_:_2_:_3"}}, {{"?"}}, {{"1_2_:_3_4"}, kUnsure}}, {1, 1, 1}, {"12:34"}},
        {"a guess of one network where the others read no clock time",
         {{{"1_2_:_3_4"}, kGuess}, {{"1_2_3_4"}}, {{"?_1_2_:_3_4"}}},
         {1, 1, 1},
         {}},
    };
    const platform::DecodedImage image = picture("clock_dark_on_light");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        CountedPanel panel(row.networks);
        EXPECT_EQ(textsOf(panel.recognizer.read(viewOf(image))), row.texts);
        EXPECT_EQ(panel.counts(), row.readings);
    }
}

// Two clocks on two lines, which each look finds again. Were a line read again, its third reading would be a
// sure clock time, which a later look's would stand for the picture's.
TEST(Recognizer, ALineFoundAgainOnALaterLookIsNotReadAgain) {
    const platform::DecodedImage image = picture("two_clocks_apart");
    ASSERT_EQ(findTextLines(viewOf(image), InkSplit::TwoClasses).size(), 2U);
    ASSERT_EQ(findTextLines(viewOf(image), InkSplit::ThreeClasses).size(), 2U);
    CountedPanel panel({{{"1_0_0", "2_3_0", "9_:_4_5"}}});
    EXPECT_EQ(textsOf(panel.recognizer.read(viewOf(image))), (std::vector<std::string>{"100", "230"}));
    EXPECT_EQ(panel.counts(), std::vector<std::size_t>{2});
}

// A line already read, 100 x 20 pixels; a later look's line is it found again while each edge lies within
// kFoundAgainSlack of its own.
TEST(Recognizer, ALineWithinAPixelOrTwoOfOneReadIsThatLineFoundAgain) {
    const PixelBox read{10, 20, 110, 40};
    struct Case {
        PixelBox found;
        bool again;
    };
    const std::vector<Case> cases{
        {read, true},
        {{10, 21, 110, 39}, true},   // the median took a pixel off the top and the bottom
        {{8, 22, 112, 38}, true},    // two off each
        {{12, 18, 108, 42}, true},   // or on
        {{10, 23, 110, 40}, false},  // three off the top: other ink
        {{10, 20, 107, 40}, false},
        {{7, 20, 110, 40}, false},
        {{10, 20, 110, 43}, false},
        {{10, 20, 60, 40}, false},  // half of it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFoundAgain(c.found, read), c.again)
            << c.found.left << "," << c.found.top << "," << c.found.right << "," << c.found.bottom;
    }
}

// Segment digits in a bezel: the first look finds eight lines (their segments), six of which may hold a colon (the
// other two are about as wide as they are high), the later looks three more.
TEST(Recognizer, TheLaterLooksReadNewLinesAndCountOnlyWhenTheyAreSureOfATime) {
    const platform::DecodedImage image = picture("segment_display_in_bezel");
    ASSERT_EQ(findTextLines(viewOf(image), InkSplit::TwoClasses).size(), 8U);
    struct Case {
        const char* what;
        Scripted network;
        std::size_t readings;
        std::vector<std::string> texts;
    };
    std::vector<std::string> timeOnTheSecondLook(6, "1_2");
    timeOnTheSecondLook.emplace_back("7_:_1_7");
    // "7:17" read with 0.98 a character is 0.92 sure, with 0.97 0.89.
    const std::vector<Case> cases = {
        {"the first look may hold a time: no other look",
         {{"4_:_2_7"}, kUnsure},
         6,
         std::vector<std::string>(6, "4:27")},
        {"nothing like a time: every look, each line once", {{"1_2"}}, 9, std::vector<std::string>(6, "12")},
        {"a time surely read on the second look stands for the picture",
         {timeOnTheSecondLook, 0.98F},
         8,
         {"7:17", "7:17"}},
        {"read unsurely, it does not", {timeOnTheSecondLook, 0.97F}, 9, std::vector<std::string>(6, "12")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        CountedPanel panel({row.network});
        EXPECT_EQ(textsOf(panel.recognizer.read(viewOf(image))), row.texts);
        ASSERT_EQ(panel.counts(), std::vector<std::size_t>{row.readings});
        const std::vector<std::vector<float>>& inputs = panel.calls[0]->inputs;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            for (std::size_t j = i + 1; j < inputs.size(); ++j) {
                EXPECT_NE(inputs[i], inputs[j]) << "lines " << i << " and " << j << " are one line read twice";
            }
        }
    }
}

// "12:34" in clear print, and the same cut a pixel around its ink, its margins cut away by the picture's edge:
// when nothing read is a clock time, or one only in part, only the cut line is read again, on its rows set on
// its background.
TEST(Recognizer, ALineWhoseMarginsTheEdgeCutsIsReadAgainOnItsBackground) {
    const platform::DecodedImage image = picture("clock_dark_on_light");
    const std::vector<PixelBox> lines = findTextLines(viewOf(image), InkSplit::TwoClasses);
    ASSERT_EQ(lines.size(), 1U);
    const PixelBox& ink = lines.front();
    const PixelBox around{ink.left - 1, ink.top - 1, ink.right + 1, ink.bottom + 1};
    std::vector<std::uint8_t> tight;
    for (int y = around.top; y < around.bottom; ++y) {
        for (int x = around.left; x < around.right; ++x) {
            tight.push_back(viewOf(image).at(x, y));
        }
    }
    const GreyView cut{tight.data(), around.width(), around.height()};
    struct Case {
        const char* what;
        GreyView view;
        std::vector<std::string> scripts;
        std::size_t readings;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases{
        {"margins whole: read once", viewOf(image), {"1_2", "1_2_:_3_4"}, 1, {"12"}},
        {"margins cut: read again", cut, {"1_2", "1_2_:_3_4"}, 2, {"12:34"}},
        {"margins cut, a time read at once: not read again", cut, {"1_2_:_3_4", "5_6_:_7_8"}, 1, {"12:34"}},
        {"margins cut, a time read in part: read again", cut, {"5_:_5", "1_2_:_3_4"}, 2, {"12:34"}},
        {"margins whole, a time read in part: read once", viewOf(image), {"5_:_5", "1_2_:_3_4"}, 1, {"5:5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedPanel panel({{c.scripts}});
        EXPECT_EQ(textsOf(panel.recognizer.read(c.view)), c.texts);
        ASSERT_EQ(panel.counts(), std::vector<std::size_t>{c.readings});
    }
    // Read again, the line stands on rows of background, its full margin (3.7 rows of the input, of which the
    // scaling blurs the last); read at first, its ink reached the second row.
    CountedPanel panel({{{"1_2", "1_2_:_3_4"}}});
    ASSERT_EQ(textsOf(panel.recognizer.read(cut)), std::vector<std::string>{"12:34"});
    const auto rowOf = [&](std::size_t call, int row) {
        const std::vector<float>& input = panel.calls[0]->inputs.at(call);
        const auto width = static_cast<std::size_t>(panel.calls[0]->widths.at(call));
        return std::vector<float>(input.begin() + static_cast<std::ptrdiff_t>(row * width),
                                  input.begin() + static_cast<std::ptrdiff_t>((row + 1) * width));
    };
    const auto isBackground = [](const std::vector<float>& row) {
        return std::all_of(row.begin(), row.end(), [&](float level) { return level == row.front() && level > 0.3F; });
    };
    EXPECT_FALSE(isBackground(rowOf(0, 1)));
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(isBackground(rowOf(1, row))) << "row " << row;
    }
}

// Columns of kMaxLineRowsLines and of one more clock in clear print, each cut a pixel beside its ink and 12 px
// of background apart: a region around a clock holds no more lines than the first, a page of times the second.
TEST(Recognizer, LinesCutByTheEdgeAreReadAgainOnlyInARegionOfAFewLines) {
    const platform::DecodedImage image = picture("clock_dark_on_light");
    const std::vector<PixelBox> lines = findTextLines(viewOf(image), InkSplit::TwoClasses);
    ASSERT_EQ(lines.size(), 1U);
    const PixelBox& ink = lines.front();
    // A row of clocks, three times their height apart, the picture's edge a pixel above and below their ink.
    const int gap = 3 * ink.height();
    const int height = ink.height() + 2;
    for (const std::size_t clocks : {kMaxLineRowsLines, kMaxLineRowsLines + 1}) {
        SCOPED_TRACE(clocks);
        const int width = static_cast<int>(clocks) * (ink.width() + gap);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int inClock = x % (ink.width() + gap);
                const int source = inClock < ink.width() ? ink.left + inClock : ink.left - 1;
                row[static_cast<std::size_t>(y) * width + x] = viewOf(image).at(source, ink.top - 1 + y);
            }
        }
        const GreyView view{row.data(), width, height};
        ASSERT_EQ(findTextLines(view, InkSplit::TwoClasses).size(), clocks);
        std::vector<std::string> scripts(clocks, "1_2");
        scripts.emplace_back("1_2_:_3_4");
        CountedPanel panel({{scripts}});
        const bool readAgain = clocks <= kMaxLineRowsLines;
        EXPECT_EQ(textsOf(panel.recognizer.read(view)), std::vector<std::string>(clocks, readAgain ? "12:34" : "12"));
        EXPECT_EQ(panel.counts(), std::vector<std::size_t>{readAgain ? 2 * clocks : clocks});
    }
}

// Two clocks drawn alike give their network the same input: a network that scores the same input alike runs
// once on it, and once more for the next picture, as nothing is kept from one picture to the next.
TEST(Recognizer, LinesOfTheSameInputRunTheNetworkOnceAPicture) {
    const platform::DecodedImage image = picture("clock_dark_on_light");
    const GreyView clock = viewOf(image);
    const int gap = 3 * clock.height;
    const int width = 2 * clock.width + gap;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * clock.height);
    for (int y = 0; y < clock.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int inClock = x < clock.width ? x : x - clock.width - gap;
            pixels[static_cast<std::size_t>(y) * width + x] = clock.at(std::max(inClock, 0), y);
        }
    }
    const GreyView twoClocks{pixels.data(), width, clock.height};
    ASSERT_EQ(findTextLines(twoClocks, InkSplit::TwoClasses).size(), 2U);
    const auto calls = std::make_shared<NetworkCalls>();
    Recognizer recognizer(
        [&] {
            std::vector<std::unique_ptr<LineReader>> panel;
            panel.push_back(std::make_unique<LineReader>(
                std::make_unique<CountingNetwork>(std::vector<std::string>{"1_2_:_3_4"}, kSure, calls, true)));
            return panel;
        },
        kClockTimeTests);
    for (const std::size_t runs : {1U, 2U}) {
        EXPECT_EQ(textsOf(recognizer.read(twoClocks)), (std::vector<std::string>{"12:34", "12:34"}));
        EXPECT_EQ(calls->count(), runs);
    }
}

TEST(Recognizer, APanelThatCannotBeMadeReadsNothingAndIsTriedAgainAtTheNextRead) {
    int loads = 0;
    const auto calls = std::make_shared<NetworkCalls>();
    Recognizer recognizer(
        [&] {
            std::vector<std::unique_ptr<LineReader>> panel;
            if (++loads > 1) {
                panel.push_back(std::make_unique<LineReader>(
                    std::make_unique<CountingNetwork>(std::vector<std::string>{"1_:_0_0"}, kSure, calls)));
            }
            return panel;
        },
        kClockTimeTests);
    const platform::DecodedImage image = picture("clock_dark_on_light");
    EXPECT_FALSE(recognizer.read(viewOf(image)).has_value());
    EXPECT_EQ(textsOf(recognizer.read(viewOf(image))), std::vector<std::string>{"1:00"});
    EXPECT_EQ(textsOf(recognizer.read(viewOf(image))), std::vector<std::string>{"1:00"});
    EXPECT_EQ(loads, 2) << "a panel made is kept";
    EXPECT_EQ(calls->count(), 2U);
}

}  // namespace
}  // namespace trr::clock_text
