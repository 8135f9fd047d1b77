/*
 * Reads pictures with the embedded networks, some from files and some drawn here, and checks the
 * trace that a read fills beside its result. readTraced returns the items and the trace of one
 * read; itemsOfTheKeptLook rebuilds the items from the trace alone, and sameItems compares the
 * two. Other tests check which looks are taken, in what order, and which one the result comes
 * from. Picture files are opened by relative path, so the tests need the source folder as their
 * working directory.
 */
#include "clock_text/recognition_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock_reading/clock_time_filter.h"
#include "clock_text/banner_cells.h"
#include "clock_text/embedded_weights.h"
#include "clock_text/recognizer.h"
#include "platform/decoded_image.h"
#include "tests/clock_text/banner_drawing.h"

namespace trr::clock_text {
namespace {

/// `name` of tests/clock_text/pictures/, or a path from the source folder when it has a slash.
std::optional<platform::DecodedImage> decodePicture(const std::string& name) {
    // A plain name gets the folder and .png put round it, while a name with a slash is opened as
    // it stands and must bring its own extension. A file that does not open gives no bytes and no
    // error here; the callers check the image.
    const bool isPath = name.find('/') != std::string::npos;
    std::ifstream file(isPath ? name : "tests/clock_text/pictures/" + name + ".png", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return platform::decodeImage(bytes);
}

Recognizer shippedRecognizer() {
    return Recognizer::overWeights(embeddedWeights(), {textHasClockTimeForm, textHoldsColonBetweenDigits});
}

/// The items that the trace says the read returned: what each line of the kept look gave, a line found
/// again taken from the look that read it.
std::vector<TextItem> itemsOfTheKeptLook(const RecognitionTrace& trace) {
    std::vector<TextItem> items;
    for (const TracedLine& line : trace.looks.at(trace.keptLook).lines) {
        const TracedLine* read = &line;
        // The search goes from the first look on and ends with the look that read the line. It
        // does not run at all for a line that the kept look read itself, and it stops short of the
        // kept look, since the readings can only come from a look taken before it.
        for (std::size_t look = 0; read->readBefore && look < trace.keptLook; ++look) {
            for (const TracedLine& earlier : trace.looks[look].lines) {
                // A line may be found again on several looks, and those entries hold no readings,
                // so only the entry that was read will do. The boxes must match to the pixel.
                if (earlier.box == line.box && !earlier.readBefore) {
                    read = &earlier;
                }
            }
        }
        // An ASSERT returns without a value, which a function that returns items cannot do. So the
        // failure is noted here, and the check below leaves the line out.
        EXPECT_FALSE(read->readBefore) << "a line found again that no earlier look read";
        if (!read->readBefore) {
            items.insert(items.end(), read->given.begin(), read->given.end());
        }
    }
    return items;
}

std::string texts(const std::vector<TextItem>& items) {
    std::string text;
    for (const TextItem& item : items) {
        text += "[" + item.text + " @" + std::to_string(item.confidence) + "]";
    }
    return text;
}

struct Traced {
    std::vector<TextItem> items;
    RecognitionTrace trace;
};

Traced readTraced(Recognizer& recognizer, const std::string& name) {
    Traced traced;
    const std::optional<platform::DecodedImage> image = decodePicture(name);
    EXPECT_TRUE(image.has_value()) << name;
    // EXPECT does not stop the function, so this keeps a picture that did not decode from being
    // dereferenced. The caller then gets a Traced that no read has filled.
    if (image) {
        const GreyView view{image->greyPixels().data(), image->width(), image->height()};
        std::optional<std::vector<TextItem>> items = recognizer.read(view, &traced.trace);
        EXPECT_TRUE(items.has_value()) << name;
        traced.items = items.value_or(std::vector<TextItem>{});
    }
    return traced;
}

bool sameItems(const std::vector<TextItem>& a, const std::vector<TextItem>& b) {
    // With both ends given, lists of different length are unequal and neither is read past its
    // end. The confidences are compared exactly, since the trace should hold the very numbers that
    // the read returned.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TextItem& x, const TextItem& y) {
        return x.text == y.text && x.confidence == y.confidence;
    });
}

TEST(RecognitionTrace, ShowsEveryLookTakenAndTheLinesWhoseReadingsWereKept) {
    struct Case {
        const char* picture;
        std::size_t looks;     // taken
        std::size_t keptLook;  // whose items the read returned
        // Of a line of the kept look: how many networks read it (1 when the first settles it) and which
        // reading was kept.
        std::size_t lineReadings;
        std::size_t lineKept;
    };
    // In four rows the kept look is the last one taken. In the two with five looks no line gives a
    // clock time, so further looks are taken, and the first is kept after all.
    const std::array<Case, 6> cases{{
        // The first network reads "12:34" at 0.9 to 0.99: the second reads it too, and agrees.
        {"clock_dark_on_light", 1, 0, 2, 0},
        // "12:34 PM" is no clock time, and the first network settles it: every network reads the word apart.
        // Nothing read, the looks at the picture itself are taken, and those at the lines found from afar.
        {"clock_with_suffix", 5, 0, 1, 0},
        {"word", 5, 0, 1, 0},            // no colon read: the first network settles it
        {"clock_on_grain", 2, 1, 1, 0},  // the first look reads nothing in the grain
        {"segment_display_in_bezel", 3, 2, 1, 0},
        // "-881:12" on a media bar: the first network does not settle its line, and the second one's reading is kept.
        {"tests/recognition_set/pictures/0001.png", 1, 0, 3, 1},
    }};
    Recognizer recognizer = shippedRecognizer();
    for (const Case& c : cases) {
        const Traced traced = readTraced(recognizer, c.picture);
        const RecognitionTrace& trace = traced.trace;
        ASSERT_EQ(trace.looks.size(), c.looks) << c.picture;
        EXPECT_EQ(trace.keptLook, c.keptLook) << c.picture;
        for (std::size_t i = 0; i < trace.looks.size(); ++i) {
            // Look 0 is the first look. Those from 1 up to the size of kLaterLooks are the later
            // ones in their order, hence the i - 1, and whatever follows is a look at lines found
            // from afar.
            const Look& expected = i == 0                   ? kFirstLook
                                   : i <= kLaterLooks.size() ? kLaterLooks.at(i - 1)
                                                             : kFoundFromAfarLook;
            EXPECT_EQ(trace.looks[i].look.foundFromAfar, expected.foundFromAfar) << c.picture << " look " << i;
            EXPECT_EQ(trace.looks[i].look.inkSplit, expected.inkSplit) << c.picture << " look " << i;
            EXPECT_EQ(trace.looks[i].look.medianFiltered, expected.medianFiltered) << c.picture << " look " << i;
        }
        ASSERT_LT(trace.keptLook, trace.looks.size()) << c.picture;
        const std::vector<TracedLine>& keptLines = trace.looks[trace.keptLook].lines;
        ASSERT_FALSE(keptLines.empty()) << c.picture;
        // One matching line is enough, because a picture can hold other lines that were settled in
        // another way. Both numbers must hold for the same line.
        EXPECT_TRUE(std::any_of(keptLines.begin(), keptLines.end(), [&](const TracedLine& line) {
            return line.readings.size() == c.lineReadings && line.kept == c.lineKept;
        })) << c.picture;
        for (const TracedLook& look : trace.looks) {
            for (const TracedLine& line : look.lines) {
                // A line either was read on this look and has at least one reading, or is marked
                // as found again and has none. Only in the first case is kept an index into the
                // readings.
                EXPECT_EQ(line.readBefore, line.readings.empty()) << c.picture;
                EXPECT_TRUE(line.readBefore || line.kept < line.readings.size()) << c.picture;
            }
        }
        const std::vector<TextItem> shown = itemsOfTheKeptLook(trace);
        EXPECT_TRUE(sameItems(shown, traced.items))
            << c.picture << ": the trace shows " << texts(shown) << ", the read returned " << texts(traced.items);
    }
}

TEST(RecognitionTrace, ALineFoundAgainOnALaterLookIsMarkedAndNotReadAgain) {
    Recognizer recognizer = shippedRecognizer();
    const RecognitionTrace trace = readTraced(recognizer, "word").trace;
    ASSERT_EQ(trace.looks.size(), 5U);  // the looks at the picture itself, then at the lines found from afar
    ASSERT_EQ(trace.looks[0].lines.size(), 1U);
    for (std::size_t i = 1; i < trace.looks.size(); ++i) {
        ASSERT_EQ(trace.looks[i].lines.size(), 1U) << "look " << i;
        EXPECT_TRUE(trace.looks[i].lines[0].readBefore) << "look " << i;
        EXPECT_EQ(trace.looks[i].lines[0].box, trace.looks[0].lines[0].box) << "look " << i;
    }
}

TEST(RecognitionTrace, APictureIsSeenFromAfarOnlyWhenItsLinesStandInAStackAsABannersRowsDo) {
    Recognizer recognizer = shippedRecognizer();
    // Counts the looks from afar. The calls below use the same pattern for each drawn row, so they
    // differ only in how the rows stand: three in a stack, one alone, and two with a blank row
    // between them.
    const auto seenFromAfar = [&](const std::vector<std::string>& cells) {
        const testing::BannerDrawing drawing = testing::drawCells(cells, 6, 12, 3, 2, true);
        RecognitionTrace trace;
        EXPECT_TRUE(recognizer.read(drawing.picture.view(), &trace));
        return std::count_if(trace.looks.begin(), trace.looks.end(),
                             [](const TracedLook& look) { return look.look.fromAfar; });
    };
    // Three rows are too few for the banner look, which needs a character grid of four, and no row reads a time.
    const std::string row = "####  ####  ####";
    EXPECT_EQ(seenFromAfar({row, row, row}), static_cast<long>(kFarFactors.size())) << "one look a factor";
    EXPECT_EQ(seenFromAfar({row}), 0) << "a line alone";
    EXPECT_EQ(seenFromAfar({row, "", row}), 0) << "two lines a line apart";
}

TEST(RecognitionTrace, ABannersRowsAreReadJoinedWhenNothingFromAfarReadsATime) {
    Recognizer recognizer = shippedRecognizer();
    // Rows of solid blocks 10 px high, 2 px apart, as a terminal draws a banner of box drawing: the first look
    // finds each row a line of its own.
    const auto drawRows = [](int rows) {
        // For three rows the picture is 20 + 3 * 12 = 56 px high, and the rows lie at 10 to 20, 22
        // to 32 and 34 to 44. The outer edges, 10 and 44, are those expected of the joined line
        // below.
        GreyImage picture{120, 20 + rows * 12, std::vector<std::uint8_t>(120 * (20 + rows * 12), 240)};
        for (int row = 0; row < rows; ++row) {
            for (const int left : {10, 40, 70}) {
                for (int y = 10 + row * 12; y < 20 + row * 12; ++y) {
                    for (int x = left; x < left + 20; ++x) {
                        picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = 30;
                    }
                }
            }
        }
        return picture;
    };
    const auto joinedLooks = [](const RecognitionTrace& trace) {
        std::vector<TracedLook> looks;
        std::copy_if(trace.looks.begin(), trace.looks.end(), std::back_inserter(looks),
                     [](const TracedLook& look) { return look.look.rowsJoined; });
        return looks;
    };
    RecognitionTrace trace;
    ASSERT_TRUE(recognizer.read(drawRows(3).view(), &trace));
    const std::vector<TracedLook> joined = joinedLooks(trace);
    ASSERT_EQ(joined.size(), 1U) << "taken once, after the looks from afar";
    for (const TracedLine& line : joined.front().lines) {
        EXPECT_EQ(line.box.top, 10) << "a line over the three rows, as boxes of the picture";
        EXPECT_EQ(line.box.bottom, 44);
    }
    // The loop above passes when there are no lines at all, so this check is what shows that
    // something was joined.
    EXPECT_FALSE(joined.front().lines.empty()) << "the rows joined into a line";
    // The same trace is passed again. The read clears it first, so the joined look of the three
    // rows is not counted here.
    ASSERT_TRUE(recognizer.read(drawRows(1).view(), &trace));
    EXPECT_TRUE(joinedLooks(trace).empty()) << "a row alone stands in no stack";
}

TEST(RecognitionTrace, ABannerIsReadOnItsCharacterCellsWhenNoOtherLookReadsATime) {
    Recognizer recognizer = shippedRecognizer();
    struct Case {
        const char* text;
        int cellWidth;
        int cellHeight;
        bool darkOnLight;
        const char* read;  // the clock time read, or none
    };
    // The last two rows hold no clock time, one for its seconds and one for want of a colon. The
    // banner look must be taken for them too, but must not make a time of them.
    for (const Case c : {Case{"10:25", 6, 12, true, "10:25"}, Case{"10:25", 7, 14, false, "10:25"},
                         Case{"10:25:43", 6, 12, true, nullptr}, Case{"1025", 6, 12, true, nullptr}}) {
        const testing::BannerDrawing banner = testing::drawBanner(c.text, c.cellWidth, c.cellHeight, 3, 2, c.darkOnLight);
        RecognitionTrace trace;
        const std::optional<std::vector<TextItem>> items = recognizer.read(banner.picture.view(), &trace);
        ASSERT_TRUE(items) << c.text;
        const bool readsATime = std::any_of(items->begin(), items->end(), [](const TextItem& item) {
            return textHasClockTimeForm(item.text);
        });
        EXPECT_TRUE(std::any_of(trace.looks.begin(), trace.looks.end(),
                                [](const TracedLook& look) { return look.look.bannerCells; }))
            << c.text << ": the banner look is taken";
        if (c.read == nullptr) {
            EXPECT_FALSE(readsATime) << c.text << ": " << texts(*items);
            continue;
        }
        // No look follows the one that reads the time, so for a banner read as a clock time the
        // banner look is both the last and the kept one.
        const TracedLook& last = trace.looks.back();
        EXPECT_TRUE(last.look.bannerCells) << c.text << ": the banner look reads the time, and is the last taken";
        ASSERT_EQ(items->size(), 1U) << c.text << ": " << texts(*items);
        EXPECT_EQ(items->front().text, c.read);
        EXPECT_EQ(trace.keptLook, trace.looks.size() - 1);
        ASSERT_EQ(last.lines.size(), 1U);
        // The line's box is the banner's, on the picture read, give or take a cell.
        PixelBox ink = banner.glyphs.front();
        // Joins the glyph boxes by the least left and top and the greatest right and bottom. It
        // starts from a real glyph, because an empty box at 0 would pull left and top to 0.
        for (const PixelBox& glyph : banner.glyphs) {
            ink = {std::min(ink.left, glyph.left), std::min(ink.top, glyph.top), std::max(ink.right, glyph.right),
                   std::max(ink.bottom, glyph.bottom)};
        }
        const PixelBox& box = last.lines.front().box;
        // For cells of 6 by 12 px the left and right edges may be off by 6 px, the top and bottom
        // by 12.
        EXPECT_NEAR(box.left, ink.left, c.cellWidth) << c.text;
        EXPECT_NEAR(box.right, ink.right, c.cellWidth) << c.text;
        EXPECT_NEAR(box.top, ink.top, c.cellHeight) << c.text;
        EXPECT_NEAR(box.bottom, ink.bottom, c.cellHeight) << c.text;
        EXPECT_TRUE(sameItems(itemsOfTheKeptLook(trace), *items)) << c.text;
    }
}

TEST(RecognitionTrace, ATracedReadReadsWhatAnUntracedOneReadsAndClearsTheTraceFirst) {
    Recognizer recognizer = shippedRecognizer();
    RecognitionTrace trace = readTraced(recognizer, "segment_display_in_bezel").trace;
    for (const char* name : {"clock_on_grain", "clock_dark_on_light", "glyph_glued_to_clock_on_texture"}) {
        const std::optional<platform::DecodedImage> image = decodePicture(name);
        ASSERT_TRUE(image.has_value()) << name;
        const GreyView view{image->greyPixels().data(), image->width(), image->height()};
        const std::optional<std::vector<TextItem>> untraced = recognizer.read(view);
        const std::optional<std::vector<TextItem>> traced = recognizer.read(view, &trace);
        ASSERT_TRUE(untraced && traced) << name;
        EXPECT_TRUE(sameItems(*traced, *untraced)) << name << ": " << texts(*traced) << " vs " << texts(*untraced);
        EXPECT_TRUE(sameItems(itemsOfTheKeptLook(trace), *traced)) << name;
    }
    // The picture read before the loop leaves 3 looks, and those in the loop take 2, 1 and 5. A
    // read that appended to the trace instead of clearing it would end at 11.
    EXPECT_EQ(trace.looks.size(), 5U);  // of the last picture alone
}

TEST(RecognitionTrace, AReadThatFailsLeavesTheTraceEmpty) {
    Recognizer shipped = shippedRecognizer();
    // The trace starts out with the looks of a read that worked, and the check after it makes sure
    // of that. Otherwise an empty trace at the end would prove nothing.
    RecognitionTrace trace = readTraced(shipped, "word").trace;
    ASSERT_FALSE(trace.looks.empty());
    // The function that supplies the line readers returns an empty list, and that alone makes the
    // read fail, on a picture that the shipped recognizer reads.
    Recognizer withoutPanel([] { return std::vector<std::unique_ptr<LineReader>>{}; },
                            {textHasClockTimeForm, textHoldsColonBetweenDigits});
    const std::optional<platform::DecodedImage> image = decodePicture("clock_dark_on_light");
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(withoutPanel.read({image->greyPixels().data(), image->width(), image->height()}, &trace));
    EXPECT_TRUE(trace.looks.empty());
}

}  // namespace
}  // namespace trr::clock_text
