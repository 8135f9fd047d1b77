#include "clock_text/recognizer.h"

#include <algorithm>
#include <utility>

#include "clock_text/banner_cells.h"
#include "clock_text/line_finding.h"
#include "clock_text/looks.h"
#include "clock_text/panel.h"

namespace trr::clock_text {
namespace {

/// The boxes of the lines of `readings` read as more than a clock time (readsMoreThanAClockTime).
std::vector<PixelBox> linesReadAsMoreThanAClockTime(const std::vector<std::pair<PixelBox, LineReading>>& readings,
                                                    TextTest hasClockTimeForm) {
    std::vector<PixelBox> boxes;
    for (const auto& [box, reading] : readings) {
        if (std::any_of(reading.begin(), reading.end(), [&](const TextItem& item) {
                return readsMoreThanAClockTime(item.text, hasClockTimeForm);
            })) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

/// Takes from `lines` each one that a later look finds in part of, or around, a line of `readWhole`: it holds
/// that line's middle and is not that line found again. The line read whole held more than a clock time
/// ("[22:39:27]", "08:16 PM"), which the later look loses ("39:27" on the median filtered picture, "08:16"
/// from afar), and so would read a clock time that is not one.
void dropPartsOfLinesReadWhole(std::vector<TextLine>& lines, const std::vector<PixelBox>& readWhole) {
    std::erase_if(lines, [&](const TextLine& line) {
        return std::any_of(readWhole.begin(), readWhole.end(), [&](const PixelBox& read) {
            return line.box.holdsMiddleOf(read) && !isFoundAgain(line.box, read);
        });
    });
}

/// Each of `load`'s readers for `sources`, or none when one of them cannot be made.
template <typename Source, typename Load>
std::vector<std::unique_ptr<LineReader>> panelOf(const std::vector<Source>& sources, Load load) {
    std::vector<std::unique_ptr<LineReader>> readers;
    for (const Source& source : sources) {
        readers.push_back(load(source));
        if (!readers.back()) {
            return {};
        }
    }
    return readers;
}

/// Forgets, when it goes, the scores that the readers of `panel` keep of the lines of the picture read (see
/// LineReader::scoresOf): nothing is kept from one picture to the next.
class ScoresOfOnePicture {
public:
    explicit ScoresOfOnePicture(std::vector<std::unique_ptr<LineReader>>& panel) : panel_(panel) {}
    ScoresOfOnePicture(const ScoresOfOnePicture&) = delete;
    ScoresOfOnePicture& operator=(const ScoresOfOnePicture&) = delete;
    ScoresOfOnePicture(ScoresOfOnePicture&&) = delete;
    ScoresOfOnePicture& operator=(ScoresOfOnePicture&&) = delete;
    ~ScoresOfOnePicture() {
        for (const std::unique_ptr<LineReader>& reader : panel_) {
            reader->forgetScores();
        }
    }

private:
    std::vector<std::unique_ptr<LineReader>>& panel_;
};

/// A new look of `trace` taken as `look`; null without a trace.
TracedLook* traceLook(RecognitionTrace* trace, const Look& look) {
    return trace == nullptr ? nullptr : &trace->looks.emplace_back(TracedLook{look, {}});
}

/// A new line of `tracedLook` in `box`; null without a traced look.
TracedLine* traceLine(TracedLook* tracedLook, const PixelBox& box, bool readBefore) {
    return tracedLook == nullptr ? nullptr : &tracedLook->lines.emplace_back(TracedLine{box, {}, 0, {}, readBefore});
}

/// The lines `found` by a later look, each widened over the ink of `firstLines` (see withInkOfTheFirstLook).
std::vector<TextLine> linesOfLaterLook(const std::vector<TextLine>& found, const std::vector<TextLine>& firstLines) {
    std::vector<TextLine> lines;
    for (const TextLine& foundLine : found) {
        const TextLine line = withInkOfTheFirstLook(foundLine, firstLines);
        // Two lines widened over the same line of the first look are that line, read once.
        const auto same =
            std::find_if(lines.begin(), lines.end(), [&](const TextLine& other) { return other.box == line.box; });
        if (same == lines.end()) {
            lines.push_back(line);
        } else {
            same->holdsColonMark = same->holdsColonMark || line.holdsColonMark;
        }
    }
    return lines;
}

}  // namespace

Recognizer::Recognizer(PanelLoader loadPanel, ClockTimeTests tests) : loadPanel_(std::move(loadPanel)), tests_(tests) {}

Recognizer Recognizer::overWeights(std::vector<std::span<const std::uint8_t>> weights, ClockTimeTests tests) {
    return Recognizer(
        [weights = std::move(weights)] {
            return panelOf(weights, [](std::span<const std::uint8_t> bytes) { return LineReader::fromWeights(bytes); });
        },
        tests);
}

Recognizer Recognizer::overWeightFiles(std::vector<std::string> paths, ClockTimeTests tests) {
    return Recognizer(
        [paths = std::move(paths)] {
            return panelOf(paths, [](const std::string& path) { return LineReader::load(path); });
        },
        tests);
}

void Recognizer::useLineDetector(DetectorLoader load) {
    loadDetector_ = std::move(load);
    detector_.reset();
}

void Recognizer::useLineDetectorWeights(std::span<const std::uint8_t> weights) {
    if (weights.empty()) {
        useLineDetector({});
        return;
    }
    useLineDetector([weights] { return loadLineDetector(weights); });
}

std::optional<std::vector<TextItem>> Recognizer::read(const GreyView& picture, RecognitionTrace* trace) {
    try {
        if (trace != nullptr) {
            *trace = {};
        }
        if (panel_.empty()) {
            panel_ = loadPanel_();
            if (panel_.empty()) {
                return std::nullopt;  // the next read tries again
            }
        }
        const ScoresOfOnePicture scoresOfThisPicture(panel_);
        const GreyView& view = picture;
        // Flattened and split once for the looks at the picture itself (see readLaterLooks).
        std::optional<LinePicture> linePicture(std::in_place, view);
        bool splitsAgree = false;
        bool speckled = false;
        const std::vector<TextLine> firstLines =
            findTextLinesWithMarks(*linePicture, kFirstLook.inkSplit, &splitsAgree, &speckled);
        LineReadings readings;
        std::vector<TextItem> items = readLines(view, firstLines, readings, traceLook(trace, kFirstLook));
        if (!anyMayBeClockTime(items, 0.0F)) {
            std::optional<std::vector<TextItem>> again =
                readLaterLooks(view, linePicture, firstLines, {splitsAgree, speckled}, readings, trace);
            if (!again) {
                again = readBanners(view, firstLines, trace);
            }
            if (!again) {
                again = readFromAfar(view, firstLines, readings, trace);
            }
            if (!again) {
                again = readLinesFoundFromAfar(view, firstLines, readings, trace);
            }
            if (!again) {
                again = readLineRows(view, firstLines, trace);
            }
            if (!again) {
                again = readDetectedLines(view, firstLines, readings, trace);
            }
            if (again) {
                items = std::move(*again);
            }
        } else if (std::none_of(items.begin(), items.end(),
                                [&](const TextItem& item) { return tests_.hasClockTimeForm(item.text); })) {
            // A clock time read in part, its margins cut: the whole of it may read on its background.
            if (std::optional<std::vector<TextItem>> again = readLineRows(view, firstLines, trace)) {
                items = std::move(*again);
            }
        }
        return items;
    } catch (...) {
        return std::nullopt;
    }
}

/// The items of the first of the later looks at `view` that finds one that may be a clock time, confidently
/// enough; nullopt when none does. `linePicture`, that of `view`, serves the looks at `view` itself, and is let go
/// for the median filtered picture's (a picture's worth of memory); `firstLines` and `first` are the first look's
/// (see read). A line found in part of or around one the first look read as more than a clock time is not read
/// (dropPartsOfLinesReadWhole).
std::optional<std::vector<TextItem>> Recognizer::readLaterLooks(const GreyView& view,
                                                                std::optional<LinePicture>& linePicture,
                                                                const std::vector<TextLine>& firstLines,
                                                                FirstLook first, LineReadings& readings,
                                                                RecognitionTrace* trace) {
    std::optional<GreyImage> filtered;
    const std::vector<PixelBox> readWhole = linesReadAsMoreThanAClockTime(readings, tests_.hasClockTimeForm);
    for (const Look& look : kLaterLooks) {
        if (look.medianFiltered && first.speckled) {
            continue;  // the median of noise is blotches of noise, and segment digits are not speckle
        }
        if (look.inkSplit == InkSplit::ThreeClasses && !look.medianFiltered && !first.splitsAgree &&
            !holdsMoreThanTwoLevels(view)) {
            continue;
        }
        if (look.medianFiltered && !filtered) {
            linePicture.reset();
            filtered = medianOf3x3(view);
        }
        // A look at the picture itself (or at a median that changes no pixel) with an ink split that
        // takes the same levels (see findTextLinesWithMarks) finds the first look's lines, which are not
        // found again.
        const bool samePicture =
            !look.medianFiltered || std::equal(filtered->pixels.begin(), filtered->pixels.end(), view.pixels);
        const bool firstLooksLines = samePicture && (look.inkSplit == kFirstLook.inkSplit || first.splitsAgree);
        if (!look.medianFiltered && !linePicture) {
            linePicture.emplace(view);  // a look at the picture itself after the median's
        }
        std::vector<TextLine> lines =
            linesOfLaterLook(firstLooksLines       ? firstLines
                             : look.medianFiltered ? findTextLinesWithMarks(filtered->view(), look.inkSplit)
                                                   : findTextLinesWithMarks(*linePicture, look.inkSplit),
                             firstLines);
        dropPartsOfLinesReadWhole(lines, readWhole);
        if (std::optional<std::vector<TextItem>> kept =
                keptWhenSure(readLines(view, lines, readings, traceLook(trace, look)), trace)) {
            return kept;
        }
    }
    return std::nullopt;
}

/// The items of the first of kMarginsOnBackgroundLook and kHollowsFilledLook at the first look's `firstLines`
/// of `view` whose lines read one that may be a clock time, confidently enough; nullopt when neither does, or
/// when those lines are too many (kMaxLineRowsLines). A look reads only the lines it changes (those whose
/// margins are cut, those with hollows to fill): the others read as on the first look, which read no clock
/// time. The trace holds boxes of `view`.
std::optional<std::vector<TextItem>> Recognizer::readLineRows(const GreyView& view,
                                                              const std::vector<TextLine>& firstLines,
                                                              RecognitionTrace* trace) {
    const auto colonLines = static_cast<std::size_t>(
        std::count_if(firstLines.begin(), firstLines.end(), [](const TextLine& line) { return line.holdsColonMark; }));
    if (colonLines > kMaxLineRowsLines) {
        return std::nullopt;
    }
    std::vector<LineRows> rows;
    for (const TextLine& line : firstLines) {
        if (line.holdsColonMark) {
            rows.push_back(lineRowsOf(view, line.box));
        }
    }
    for (const Look& look : {kMarginsOnBackgroundLook, kHollowsFilledLook}) {
        TracedLook* tracedLook = nullptr;
        std::vector<TextItem> items;
        for (const LineRows& line : rows) {
            const std::optional<GreyImage> filled = look.hollowsFilled ? withHollowsFilled(line) : std::nullopt;
            if (look.hollowsFilled ? !filled : !line.marginsCut) {
                continue;
            }
            if (tracedLook == nullptr && trace != nullptr) {
                tracedLook = traceLook(trace, look);
            }
            const PixelBox inView{line.left + line.box.left, line.top + line.box.top, line.left + line.box.right,
                                  line.top + line.box.bottom};
            const LineReading reading = readWithPanel(filled ? filled->view() : line.picture.view(), line.box,
                                                      traceLine(tracedLook, inView, false));
            items.insert(items.end(), reading.begin(), reading.end());
        }
        if (std::optional<std::vector<TextItem>> kept = keptWhenSure(std::move(items), trace)) {
            return kept;
        }
    }
    return std::nullopt;
}

/// The items of the lines the line detector finds in `view` when one of them may be a clock time, confidently
/// enough; nullopt when none does, or without a detector.
std::optional<std::vector<TextItem>> Recognizer::readDetectedLines(const GreyView& view,
                                                                   const std::vector<TextLine>& firstLines,
                                                                   LineReadings& readings, RecognitionTrace* trace) {
    if (!detector_ && loadDetector_) {
        detector_ = loadDetector_();
        if (!detector_) {
            loadDetector_ = {};  // cannot be made: no such look
        }
    }
    if (!detector_ || static_cast<long>(view.width) * view.height > kMaxDetectorPixels) {
        return std::nullopt;
    }
    const std::vector<TextLine> detected = detectTextLines(view, *detector_);
    if (detected.size() > kMaxDetectedLines) {
        return std::nullopt;
    }
    std::vector<TextLine> lines = linesOfLaterLook(detected, firstLines);
    std::erase_if(lines, [&](const TextLine& line) {
        return std::any_of(readings.begin(), readings.end(), [&](const auto& reading) {
            return reading.first != line.box && overlapOf(reading.first, line.box) >= kSameLineOverlap;
        });
    });
    return keptWhenSure(readLines(view, lines, readings, traceLook(trace, kDetectorLook)), trace);
}

/// The items of the banners of `view` (bannerPictures) when its first look's `firstLines` lie on a character
/// grid (bannerRowPitch) and, read at one of kBannerCellHeights, one of them may be a clock time confidently
/// enough, or, read at two, the same one fairly (agreedBannerReading); nullopt otherwise. The banners are read
/// on a grid of cells of two characters, then of one (see CellSpan), each as drawn and then, when that reads no
/// time, with their small crosses drawn as dots; the first drawing that reads a clock time confidently enough
/// is kept, or else the first whose heights agree. The trace holds each height's lines as boxes of `view`.
std::optional<std::vector<TextItem>> Recognizer::readBanners(const GreyView& view,
                                                             const std::vector<TextLine>& firstLines,
                                                             RecognitionTrace* trace) {
    if (static_cast<long>(view.width) * view.height > kMaxBannerPixels) {
        return std::nullopt;
    }
    const std::optional<int> rowPitch = bannerRowPitch(firstLines);
    if (!rowPitch) {
        return std::nullopt;
    }
    // A reading that two heights agree on is kept only when no other drawing reads a clock time surely.
    std::optional<std::vector<TextItem>> agreed;
    std::size_t agreedLook = 0;
    for (const CellSpan span : {CellSpan::TwoCharacters, CellSpan::OneCharacter}) {
        const std::optional<CharacterGrid> grid = findCharacterGrid(view, *rowPitch, span);
        if (!grid) {
            continue;
        }
        const BannerCells cells(view, *grid);
        for (const BannerDots dots : {BannerDots::AsDrawn, BannerDots::CrossesAsDots}) {
            std::optional<std::vector<TextItem>> read = readBannersDrawn(view, *grid, cells, dots, trace);
            if (read && anyMayBeClockTime(*read, kMinLaterLookConfidence)) {
                return read;
            }
            if (read && !agreed) {
                agreed = std::move(read);
                agreedLook = trace == nullptr ? 0 : trace->keptLook;
            }
        }
    }
    if (agreed && trace != nullptr) {
        trace->keptLook = agreedLook;
    }
    return agreed;
}

/// The items of the banners of `view` on `grid` (whose `cells` they are drawn of), drawn with small crosses as
/// `dots` says, read at each of kBannerCellHeights in turn until one reads a clock time confidently enough; or
/// those of two heights that read the same one fairly (agreedBannerReading); nullopt otherwise.
std::optional<std::vector<TextItem>> Recognizer::readBannersDrawn(const GreyView& view, const CharacterGrid& grid,
                                                                  const BannerCells& cells, BannerDots dots,
                                                                  RecognitionTrace* trace) {
    std::vector<std::vector<TextItem>> readings;
    for (const int cellHeight : kBannerCellHeights) {
        const std::vector<BannerPicture> banners = cells.pictures(cellHeight, dots);
        if (banners.empty() && dots == BannerDots::CrossesAsDots) {
            return std::nullopt;  // no cross to draw as a dot, at any height
        }
        TracedLook* tracedLook = traceLook(trace, kBannerLook);
        std::vector<TextItem>& items = readings.emplace_back();
        for (const BannerPicture& banner : banners) {
            const GreyView drawn = banner.picture.view();
            LineReadings lines;  // of boxes on this banner's picture
            const std::size_t tracedBefore = tracedLook == nullptr ? 0 : tracedLook->lines.size();
            std::vector<TextItem> read = readLines(drawn, findTextLinesWithMarks(drawn), lines, tracedLook);
            for (std::size_t i = tracedBefore; tracedLook != nullptr && i < tracedLook->lines.size(); ++i) {
                tracedLook->lines[i].box = boxInPicture(tracedLook->lines[i].box, banner, grid, view);
            }
            items.insert(items.end(), read.begin(), read.end());
        }
        if (anyMayBeClockTime(items, kMinLaterLookConfidence)) {
            break;
        }
        // Two heights that read no clock time fairly surely leave the last nothing to agree with.
        if (readings.size() >= 2 && std::none_of(readings.begin(), readings.end(), [&](const auto& read) {
                return anyMayBeClockTime(read, kMinAgreedConfidence);
            })) {
            break;
        }
    }
    return keptReading(std::move(readings), trace);
}

/// The items of `view` seen from afar (seenFromAfar) by one of kFarFactors when its first look's `firstLines`
/// hold rows stacked as a banner's are (holdsStackedRows): those of the first factor that reads a clock time
/// confidently enough, or of one of two factors that read the same one fairly (agreedBannerReading). When
/// neither does, the picture with its rows joined (withRowsJoined) is read as a third drawing by the same
/// rule, and what it keeps is dropped when `readOnPicture` (the looks at the picture itself) read another
/// clock time fairly surely (contradicts). nullopt otherwise.
std::optional<std::vector<TextItem>> Recognizer::readFromAfar(const GreyView& view,
                                                              const std::vector<TextLine>& firstLines,
                                                              const LineReadings& readOnPicture,
                                                              RecognitionTrace* trace) {
    if (static_cast<long>(view.width) * view.height > kMaxBannerPixels || !holdsStackedRows(firstLines)) {
        return std::nullopt;
    }
    std::vector<std::vector<TextItem>> readings;
    const InkSeenFromAfar ink(view);
    for (const int factor : kFarFactors) {
        const GreyImage far = ink.seenBy(factor);
        if (far.pixels.empty()) {
            return std::nullopt;
        }
        readings.push_back(readJoiningLines(far.view(), firstLines, kFarLook, trace, [&](const PixelBox& box) {
            return farBoxInPicture(box, factor, view);
        }));
        if (anyMayBeClockTime(readings.back(), kMinLaterLookConfidence)) {
            break;
        }
    }
    if (std::optional<std::vector<TextItem>> kept = keptReading(readings, trace)) {
        return kept;
    }
    // The banner with the gaps between its rows closed, at the picture's own size, read as a third drawing.
    const GreyImage joined = withRowsJoined(view, joinedRowsGap(firstLines));
    if (joined.pixels.empty()) {
        return std::nullopt;
    }
    readings.push_back(readJoiningLines(joined.view(), firstLines, kRowsJoinedLook, trace, [&](const PixelBox& box) {
        return PixelBox{std::clamp(box.left - kJoinedMargin, 0, view.width),
                        std::clamp(box.top - kJoinedMargin, 0, view.height),
                        std::clamp(box.right - kJoinedMargin, 0, view.width),
                        std::clamp(box.bottom - kJoinedMargin, 0, view.height)};
    }));
    const std::size_t firstLookKept = trace == nullptr ? 0 : trace->keptLook;
    std::optional<std::vector<TextItem>> kept = keptReading(std::move(readings), trace);
    std::vector<TextItem> readBefore;
    for (const auto& [box, reading] : readOnPicture) {
        readBefore.insert(readBefore.end(), reading.begin(), reading.end());
    }
    if (kept && contradicts(readBefore, *kept, tests_.mayBeClockTime)) {
        if (trace != nullptr) {
            trace->keptLook = firstLookKept;
        }
        return std::nullopt;
    }
    return kept;
}

/// The items of the lines of `drawn` (a picture drawn from `view`, whose boxes `inPicture` takes back to it) that
/// join two of the first look's `firstLines` (joinsStackedLines), traced as a look `look`, with boxes of `view`.
std::vector<TextItem> Recognizer::readJoiningLines(const GreyView& drawn, const std::vector<TextLine>& firstLines,
                                                   const Look& look, RecognitionTrace* trace,
                                                   const std::function<PixelBox(const PixelBox&)>& inPicture) {
    // Only the lines that join rows the first look found apart: the rest it read as they are drawn.
    std::vector<TextLine> joining = findTextLinesWithMarks(drawn);
    std::erase_if(joining, [&](const TextLine& line) { return !joinsStackedLines(inPicture(line.box), firstLines); });
    TracedLook* tracedLook = traceLook(trace, look);
    LineReadings lines;  // of boxes on the drawn picture
    std::vector<TextItem> items = readLines(drawn, joining, lines, tracedLook);
    for (std::size_t i = 0; tracedLook != nullptr && i < tracedLook->lines.size(); ++i) {
        tracedLook->lines[i].box = inPicture(tracedLook->lines[i].box);
    }
    return items;
}

/// The items of the lines found on `view` seen from afar (seenFromAfar) by one of kFarFactors and read on
/// `view` itself (kFoundFromAfarLook), when its first look's `firstLines` hold no rows stacked as a banner's
/// are (holdsStackedRows: those readFromAfar reads): those of the first factor whose lines read a clock time
/// confidently enough; nullopt when none does. A line read before and found again from afar, each edge off by no more
/// than the factor and kFoundAgainSlack (isFoundAgain), is that line, and is not read again; one found in
/// part of or around a line an earlier look read as more than a clock time is not read
/// (dropPartsOfLinesReadWhole). The trace holds boxes of `view`.
std::optional<std::vector<TextItem>> Recognizer::readLinesFoundFromAfar(const GreyView& view,
                                                                        const std::vector<TextLine>& firstLines,
                                                                        LineReadings& readings,
                                                                        RecognitionTrace* trace) {
    if (static_cast<long>(view.width) * view.height > kMaxBannerPixels || holdsStackedRows(firstLines)) {
        return std::nullopt;
    }
    // The lines the looks at the picture itself read, not those read from afar at the first factor.
    const std::vector<PixelBox> readWhole = linesReadAsMoreThanAClockTime(readings, tests_.hasClockTimeForm);
    const InkSeenFromAfar ink(view);
    for (const int factor : kFarFactors) {
        const GreyImage far = ink.seenBy(factor);
        if (far.pixels.empty()) {
            return std::nullopt;
        }
        std::vector<TextLine> lines = findTextLinesWithMarks(far.view());
        for (TextLine& line : lines) {
            line.box = farBoxInPicture(line.box, factor, view);
        }
        dropPartsOfLinesReadWhole(lines, readWhole);
        for (TextLine& line : lines) {
            // A line read before, found again as far off as the factor blurs its edges, is that line.
            const auto before = std::find_if(readings.begin(), readings.end(), [&](const auto& read) {
                return isFoundAgain(line.box, read.first, factor + kFoundAgainSlack);
            });
            if (before != readings.end()) {
                line.box = before->first;
            }
        }
        if (std::optional<std::vector<TextItem>> kept =
                keptWhenSure(readLines(view, lines, readings, traceLook(trace, kFoundFromAfarLook)), trace)) {
            return kept;
        }
    }
    return std::nullopt;
}

/// Of `readings`, the items of pictures drawn apart from one picture (a banner at each cell height, a picture
/// seen from afar by each factor), each traced as the last of the trace's looks in turn: the last when it reads
/// a clock time confidently enough, else the one that another agrees with (agreedBannerReading); nullopt when
/// none does. The trace keeps the look whose items are returned.
std::optional<std::vector<TextItem>> Recognizer::keptReading(std::vector<std::vector<TextItem>> readings,
                                                             RecognitionTrace* trace) const {
    std::optional<std::size_t> kept;
    if (anyMayBeClockTime(readings.back(), kMinLaterLookConfidence)) {
        kept = readings.size() - 1;
    } else {
        kept = agreedBannerReading(readings, tests_.mayBeClockTime);
    }
    if (!kept) {
        return std::nullopt;
    }
    if (trace != nullptr) {
        trace->keptLook = trace->looks.size() - readings.size() + *kept;
    }
    return std::move(readings[*kept]);
}

/// Every item of the lines in `lines` of `view` that hold a colon-like mark, in the order of the lines. A
/// later look that finds a line again (isFoundAgain) does not read it again.
std::vector<TextItem> Recognizer::readLines(const GreyView& view, const std::vector<TextLine>& lines,
                                            LineReadings& readings, TracedLook* tracedLook) {
    std::vector<TextItem> items;
    for (const TextLine& line : lines) {
        if (!line.holdsColonMark) {
            continue;  // no clock time without a colon
        }
        auto read = std::find_if(readings.begin(), readings.end(),
                                 [&](const auto& reading) { return isFoundAgain(line.box, reading.first); });
        if (read == readings.end()) {
            read = readings.insert(readings.end(),
                                   {line.box, readWithPanel(view, line.box, traceLine(tracedLook, line.box, false))});
        } else {
            traceLine(tracedLook, read->first, true);  // traced as the line read
        }
        items.insert(items.end(), read->second.begin(), read->second.end());
    }
    return items;
}

/// The first reader's reading of `line` when it settles the line, or when the second reader reads the same
/// clock times where it must (firstReadingNeeds); otherwise what the panel keeps of all the readings.
LineReading Recognizer::readWithPanel(const GreyView& view, const PixelBox& line, TracedLine* tracedLine) {
    LineToRead toRead(view, line);
    std::vector<LineReading> readings;
    readings.reserve(panel_.size());
    readings.push_back(panel_.front()->readLine(toRead));
    const ReadersNeeded needed = firstReadingNeeds(readings.front(), tests_.hasClockTimeForm);
    if (needed == ReadersNeeded::second && panel_.size() > 1) {
        readings.push_back(panel_[1]->readLine(toRead));
    }
    const bool settled =
        needed == ReadersNeeded::none ||
        (needed == ReadersNeeded::second &&
         (readings.size() < 2 || readsTheSameClockTimes(readings[0], readings[1], tests_.hasClockTimeForm)));
    if (settled) {
        if (tracedLine != nullptr) {
            tracedLine->readings = readings;
            tracedLine->given = readings.front();
        }
        return std::move(readings.front());
    }
    for (std::size_t i = readings.size(); i < panel_.size(); ++i) {
        readings.push_back(panel_[i]->readLine(toRead));
    }
    PanelChoice choice = panelReading(readings, tests_.hasClockTimeForm);
    if (tracedLine != nullptr) {
        tracedLine->readings = std::move(readings);
        tracedLine->kept = choice.kept;
        tracedLine->given = choice.reading;
    }
    return std::move(choice.reading);
}

/// `items`, those of the look the trace took last, when one of them may be a clock time confidently enough
/// (kMinLaterLookConfidence), the trace then keeping that look; nullopt otherwise.
std::optional<std::vector<TextItem>> Recognizer::keptWhenSure(std::vector<TextItem> items,
                                                              RecognitionTrace* trace) const {
    if (!anyMayBeClockTime(items, kMinLaterLookConfidence)) {
        return std::nullopt;
    }
    if (trace != nullptr) {
        trace->keptLook = trace->looks.size() - 1;
    }
    return items;
}

bool Recognizer::anyMayBeClockTime(const std::vector<TextItem>& items, float minConfidence) const {
    return std::any_of(items.begin(), items.end(), [&](const TextItem& item) {
        return item.confidence >= minConfidence && tests_.mayBeClockTime(item.text);
    });
}

}  // namespace trr::clock_text
