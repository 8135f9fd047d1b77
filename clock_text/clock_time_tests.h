#pragma once

// The clock-time form is the worker's rule, written once outside the recognizer; the recognizer is given
// its tests.

#include <string_view>

namespace trr::clock_text {

/// A test of a text (UTF-8) that the recognizer read.
using TextTest = bool (*)(std::string_view text);

/// The two tests by which the recognizer judges what it read.
struct ClockTimeTests {
    /// Whether a text has the whole form of a clock time, as the worker reports it.
    TextTest hasClockTimeForm = nullptr;
    /// A looser test: whether a text may be a clock time read in part, so that the picture need not be
    /// looked at again. Holds for every text of clock-time form.
    TextTest mayBeClockTime = nullptr;
};

}  // namespace trr::clock_text
