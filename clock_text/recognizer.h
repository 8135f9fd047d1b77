#pragma once

// The clock-text recognizer whole: the lines of a picture found, each read by a panel of networks, and
// the picture looked at again while nothing read may be a clock time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clock_text/clock_time_tests.h"
#include "clock_text/grey_image.h"
#include "clock_text/line_detection.h"
#include "clock_text/line_finding.h"
#include "clock_text/line_reading.h"
#include "clock_text/recognition_trace.h"
#include "clock_text/text_item.h"

namespace trr::clock_text {

class BannerCells;
struct CharacterGrid;
enum class BannerDots;

/// The recognizer over a panel of line readers (see LineReader). It finds the text lines of the picture
/// (findTextLinesWithMarks) and reads each that holds a colon-like mark once, all of them, in reading order; a line
/// without one holds no clock time and costs no network. Every item of a line (the text on either side of an icon) is
/// one item of the result, in reading order. A line is read by the first reader; unless that reading settles the line
/// (firstReadingNeeds: no colon read near a clock time, or clock times read surely, or fairly surely and the second
/// reader reads them alike), the other readers read it too and the reading most confidently a clock time is kept,
/// without the clock times that the others gainsay (panelReading). When no item may be a clock time
/// (ClockTimeTests::mayBeClockTime), the picture is looked at again, with the lines found in other ways (the ink split
/// in three classes, the picture median filtered unless the first look took nearly all of it for speckle, see
/// findTextLinesWithMarks); a look's items replace the first ones when one of them may be a time with a confidence of
/// at least kMinLaterLookConfidence; then, when the first look's lines lie in rows of a terminal's character grid
/// (bannerRowPitch), each banner drawn cell by cell (bannerPictures) is read on its own picture, by the same rule;
/// with a line detector (useLineDetector), the last look reads the lines it finds,
/// by the same rule. A line found again, each edge within a pixel or two (isFoundAgain), is not read again. The panel
/// (and the detector) is made at the first read that needs it and kept; it holds nothing of earlier pictures.
class Recognizer {
public:
    /// Makes the panel's readers, first to last; none when one of them cannot be made.
    using PanelLoader = std::function<std::vector<std::unique_ptr<LineReader>>()>;

    /// `tests` must both be set.
    Recognizer(PanelLoader loadPanel, ClockTimeTests tests);

    /// The recognizer over our own inference of the weights files in `weights`, which must outlive it.
    static Recognizer overWeights(std::vector<std::span<const std::uint8_t>> weights, ClockTimeTests tests);

    /// The recognizer over the weights files at `paths`, read at the first read.
    static Recognizer overWeightFiles(std::vector<std::string> paths, ClockTimeTests tests);

    /// Makes the line detector; null when it cannot be made.
    using DetectorLoader = std::function<std::unique_ptr<LineMapNetwork>()>;

    /// Takes kDetectorLook, with the detector `load` makes at the first read that needs it, when no other
    /// look reads a time. Without it (or when it cannot be made) the recognizer takes no such look.
    void useLineDetector(DetectorLoader load);

    /// useLineDetector with our own inference of the detector's weights file `weights` (see
    /// loadLineDetector), which must outlive the recognizer; empty bytes leave the recognizer without one.
    void useLineDetectorWeights(std::span<const std::uint8_t> weights);

    /// The items read in `picture`. nullopt when the panel has no reader (none given, or one cannot be
    /// made; the next read tries again) or a network fails to run. Never throws. When `trace` is given, it
    /// is cleared and left holding the looks taken and the lines read (after a failure, those up to it).
    [[nodiscard]] std::optional<std::vector<TextItem>> read(const GreyView& picture, RecognitionTrace* trace = nullptr);

private:
    /// The lines of one picture read so far, with their items (see read).
    using LineReadings = std::vector<std::pair<PixelBox, LineReading>>;
    /// What the first look found beside its lines (see findTextLinesWithMarks).
    struct FirstLook {
        bool splitsAgree = false;
        bool speckled = false;
    };

    std::vector<TextItem> readLines(const GreyView& view, const std::vector<TextLine>& lines, LineReadings& readings,
                                    TracedLook* tracedLook);
    std::optional<std::vector<TextItem>> readLaterLooks(const GreyView& view, std::optional<LinePicture>& linePicture,
                                                        const std::vector<TextLine>& firstLines, FirstLook first,
                                                        LineReadings& readings, RecognitionTrace* trace);
    std::optional<std::vector<TextItem>> readDetectedLines(const GreyView& view,
                                                           const std::vector<TextLine>& firstLines,
                                                           LineReadings& readings, RecognitionTrace* trace);
    std::optional<std::vector<TextItem>> readLineRows(const GreyView& view, const std::vector<TextLine>& firstLines,
                                                      RecognitionTrace* trace);
    std::optional<std::vector<TextItem>> readBanners(const GreyView& view, const std::vector<TextLine>& firstLines,
                                                     RecognitionTrace* trace);
    std::optional<std::vector<TextItem>> readBannersDrawn(const GreyView& view, const CharacterGrid& grid,
                                                          const BannerCells& cells, BannerDots dots,
                                                          RecognitionTrace* trace);
    std::optional<std::vector<TextItem>> readFromAfar(const GreyView& view, const std::vector<TextLine>& firstLines,
                                                      const LineReadings& readOnPicture,
                                                      RecognitionTrace* trace);
    std::vector<TextItem> readJoiningLines(const GreyView& drawn, const std::vector<TextLine>& firstLines,
                                           const Look& look, RecognitionTrace* trace,
                                           const std::function<PixelBox(const PixelBox&)>& inPicture);
    std::optional<std::vector<TextItem>> readLinesFoundFromAfar(const GreyView& view,
                                                                const std::vector<TextLine>& firstLines,
                                                                LineReadings& readings, RecognitionTrace* trace);
    std::optional<std::vector<TextItem>> keptReading(std::vector<std::vector<TextItem>> readings,
                                                     RecognitionTrace* trace) const;
    LineReading readWithPanel(const GreyView& view, const PixelBox& line, TracedLine* tracedLine);
    std::optional<std::vector<TextItem>> keptWhenSure(std::vector<TextItem> items, RecognitionTrace* trace) const;
    [[nodiscard]] bool anyMayBeClockTime(const std::vector<TextItem>& items, float minConfidence) const;

    PanelLoader loadPanel_;
    ClockTimeTests tests_;
    std::vector<std::unique_ptr<LineReader>> panel_;
    DetectorLoader loadDetector_;
    std::unique_ptr<LineMapNetwork> detector_;
};

}  // namespace trr::clock_text
