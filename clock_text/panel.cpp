#include "clock_text/panel.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trr::clock_text {
namespace {

/// `text` with each sign (U+2212, U+2013) written as the hyphen-minus.
std::string withSignsFolded(std::string_view text) {
    std::string folded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("\u2212") || rest.starts_with("\u2013")) {
            folded += '-';
            i += 2;
        } else {
            folded += text[i];
        }
    }
    return folded;
}

/// `folded` (signs folded) without a leading sign.
std::string_view withoutSign(std::string_view folded) { return folded.starts_with('-') ? folded.substr(1) : folded; }

/// Whether `reading` holds an item that reads as `text` does, signs aside.
bool holdsText(const LineReading& reading, const std::string& foldedText) {
    return std::any_of(reading.begin(), reading.end(),
                       [&](const TextItem& item) { return withSignsFolded(item.text) == foldedText; });
}

/// Whether `longer` reads the characters of `shorter` in their order and one digit more: a digit that the
/// network reading `shorter` passed over (a narrow 1, a segment digit's lit side).
bool readsOneDigitMore(std::string_view longer, std::string_view shorter) {
    if (longer.size() != shorter.size() + 1) {
        return false;
    }
    std::size_t at = 0;
    while (at < shorter.size() && longer[at] == shorter[at]) {
        ++at;
    }
    return longer[at] >= '0' && longer[at] <= '9' && longer.substr(at + 1) == shorter.substr(at);
}

/// Whether the clock time `item` of the reading at `self` outweighs the other readings' clock times that
/// gainsay it: its confidence, with that of each other reading that holds it too, is above the summed
/// confidence of the others' likeliest clock time that `self` does not hold.
bool outweighsTheOthers(std::span<const LineReading> readings, std::size_t self, const TextItem& item,
                        TextTest hasClockTimeForm) {
    const std::string folded = withSignsFolded(item.text);
    float support = item.confidence;
    float against = 0;
    bool heldByAnother = false;
    bool digitsInDispute = false;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (i == self) {
            continue;
        }
        float otherClock = 0;
        bool otherDigitsDiffer = false;
        for (const TextItem& other : readings[i]) {
            const std::string otherFolded = withSignsFolded(other.text);
            const bool otherIsClockTime = hasClockTimeForm(other.text);
            if (otherIsClockTime && readsOneDigitMore(otherFolded, folded)) {
                return false;  // another network read the digit this one lost
            }
            if (otherIsClockTime && readsOneDigitMore(folded, otherFolded)) {
                continue;  // a network that lost a digit of it gainsays nothing
            }
            if (otherFolded == folded) {
                support += other.confidence;
                heldByAnother = true;
                otherClock = 0;
                otherDigitsDiffer = false;
                break;
            }
            if (otherIsClockTime && !holdsText(readings[self], otherFolded) && other.confidence > otherClock) {
                otherClock = other.confidence;
                otherDigitsDiffer = withoutSign(otherFolded) != withoutSign(folded);
            }
        }
        against += otherClock;
        digitsInDispute = digitsInDispute || otherDigitsDiffer;
    }
    if (against == 0) {
        // Neither read by another network nor gainsaid: a clock time that its own network reads at less than
        // a third is a guess where the others saw no clock at all (a digit in grain, a glyph unknown).
        return heldByAnother || readings.size() < 2 || item.confidence >= kLeastLoneClockTimeConfidence;
    }
    if (digitsInDispute && item.confidence < kLeastLoneClockTimeConfidence) {
        // Against other digits, a clock time its own network reads at less than a third is a guess, however
        // many networks guess it alike.
        return false;
    }
    if (heldByAnother || !digitsInDispute) {
        return support > against;
    }
    // One network against another that reads other digits: each has as likely misread the digit in dispute,
    // so the one stands only where clearly surer. (Two networks reading it alike, or a dispute over the sign
    // alone, are weighed as they are.)
    return support > kOutweighingFactor * against;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Whether some colon of `text` stands next to a digit. A colon read among no digits (":\uFFFD", "\uFFFD: \uFFFD")
/// is a mark in words or grain: a clock time there would take another network to find the digits on both
/// sides that this one read as none.
bool holdsColonByADigit(std::string_view text) {
    for (std::size_t at = text.find(':'); at != std::string_view::npos; at = text.find(':', at + 1)) {
        if ((at > 0 && isDigit(text[at - 1])) || (at + 1 < text.size() && isDigit(text[at + 1]))) {
            return true;
        }
    }
    return false;
}

/// Whether `text` holds a time of day with seconds: digits, then twice a colon and two digits ("20:48:24").
/// Both its colons were read with digits each side, and a clock time has one: only a network that lost a
/// colon, not a digit, would read a clock time there.
bool holdsTimeOfDayWithSeconds(std::string_view text) {
    constexpr std::string_view kShape = "0:00:00";  // '0' a digit
    for (std::size_t start = 0; start + kShape.size() <= text.size(); ++start) {
        if (std::equal(kShape.begin(), kShape.end(), text.begin() + static_cast<std::ptrdiff_t>(start),
                       [](char shape, char c) { return shape == '0' ? isDigit(c) : c == shape; })) {
            return true;
        }
    }
    return false;
}

/// Whether `text` is a clock time of `hasClockTimeForm`, a space, and then no digit or colon ("12:53 \uFFFD"):
/// an icon or unit standing apart after the clock, which every network reads there, so that none reads the
/// clock time alone.
bool isClockTimeThenApartGlyphs(std::string_view text, TextTest hasClockTimeForm) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos || !hasClockTimeForm(text.substr(0, space))) {
        return false;
    }
    const std::string_view rest = text.substr(space + 1);
    return !rest.empty() && std::none_of(rest.begin(), rest.end(), [](char c) { return isDigit(c) || c == ':'; });
}

/// Whether the other networks may read a clock time in a line of which the first read `firstReading`, with
/// no clock time in it: only where it read a colon that is near one (see above).
bool othersMayReadAClockTime(const LineReading& firstReading, TextTest hasClockTimeForm) {
    return std::any_of(firstReading.begin(), firstReading.end(), [&](const TextItem& item) {
        return holdsColonByADigit(item.text) && !readsMoreThanAClockTime(item.text, hasClockTimeForm);
    });
}

}  // namespace

bool readsMoreThanAClockTime(std::string_view text, TextTest hasClockTimeForm) {
    return holdsTimeOfDayWithSeconds(text) || isClockTimeThenApartGlyphs(text, hasClockTimeForm);
}

ReadersNeeded firstReadingNeeds(const LineReading& firstReading, TextTest hasClockTimeForm) {
    const bool readsColon = std::any_of(firstReading.begin(), firstReading.end(),
                                        [](const TextItem& item) { return item.text.find(':') != std::string::npos; });
    if (!readsColon) {
        return ReadersNeeded::none;
    }
    bool holdsClockTime = false;
    float leastConfidence = 1;
    for (const TextItem& item : firstReading) {
        if (hasClockTimeForm(item.text)) {
            holdsClockTime = true;
            leastConfidence = std::min(leastConfidence, item.confidence);
        }
    }
    if (!holdsClockTime) {
        return othersMayReadAClockTime(firstReading, hasClockTimeForm) ? ReadersNeeded::all : ReadersNeeded::none;
    }
    if (leastConfidence < kFairlySureClockTimeConfidence) {
        return ReadersNeeded::all;
    }
    return leastConfidence < kSureClockTimeConfidence ? ReadersNeeded::second : ReadersNeeded::none;
}

bool readsTheSameClockTimes(const LineReading& a, const LineReading& b, TextTest hasClockTimeForm) {
    const auto clockTimesOf = [&](const LineReading& reading) {
        std::vector<std::string> texts;
        for (const TextItem& item : reading) {
            if (hasClockTimeForm(item.text)) {
                texts.push_back(item.text);
            }
        }
        return texts;
    };
    return clockTimesOf(a) == clockTimesOf(b);
}

PanelChoice panelReading(std::span<const LineReading> readings, TextTest hasClockTimeForm) {
    PanelChoice choice;
    float bestConfidence = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        float confidence = 0;
        for (const TextItem& item : readings[i]) {
            if (hasClockTimeForm(item.text) && outweighsTheOthers(readings, i, item, hasClockTimeForm)) {
                confidence += item.confidence;
            }
        }
        if (confidence > bestConfidence) {
            choice.kept = i;
            bestConfidence = confidence;
        }
    }
    if (readings.empty()) {
        return choice;
    }
    for (const TextItem& item : readings[choice.kept]) {
        if (!hasClockTimeForm(item.text) || outweighsTheOthers(readings, choice.kept, item, hasClockTimeForm)) {
            choice.reading.push_back(item);
        }
    }
    return choice;
}

}  // namespace trr::clock_text
