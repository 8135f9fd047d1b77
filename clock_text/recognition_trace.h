#pragma once

// What one read of a picture did, step by step, so that a person can see why it read what it did.

#include <cstddef>
#include <vector>

#include "clock_text/grey_image.h"
#include "clock_text/line_reading.h"
#include "clock_text/looks.h"

namespace trr::clock_text {

/// One line of a look, as the recognizer found and read it.
struct TracedLine {
    PixelBox box;
    /// Each network's reading of the line, in the panel's order: the first alone when its reading settled
    /// the line, the first two when the second's agreement settled it, else one for every network. Empty
    /// when the line was read on an earlier look (readBefore).
    std::vector<LineReading> readings;
    /// The index in `readings` of the reading that gives the line's items: all of them, less the clock times
    /// that the other readings gainsay (panelReading).
    std::size_t kept = 0;
    /// The items the line gave: the kept reading, less the clock times that the other readings gainsay.
    LineReading given;
    bool readBefore = false;  ///< found again on this look, and not read again: the earlier look has its readings
};

/// One look at the picture and the lines read on it, in the order read.
struct TracedLook {
    Look look;
    std::vector<TracedLine> lines;
};

/// Every look that a read took, in the order taken (the first is kFirstLook), and the look whose lines' items
/// it returned.
struct RecognitionTrace {
    std::vector<TracedLook> looks;
    std::size_t keptLook = 0;
};

}  // namespace trr::clock_text
