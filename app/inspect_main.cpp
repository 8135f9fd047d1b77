// time-region-reader-inspect: shows a person what the worker's recognizer read in pictures, and why. For each
// picture it prints the lines found on each look, what each network read in them and which reading was kept,
// then what the clock-time filter kept and the response the worker would give, and writes the picture with
// the lines drawn on it. It runs the worker's own decoder, recognizer and filter; only the trace is added.

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clock_text_recognizer.h"
#include "clock_reading/clock_time_filter.h"
#include "clock_reading/request_failure.h"
#include "clock_reading/text_recognition.h"
#include "clock_text/recognition_trace.h"
#include "platform/annotated_picture.h"
#include "platform/decoded_image.h"
#include "platform/utf8.h"
#include "worker/protocol.h"
#include "worker/request_decoding.h"

namespace trr::app {
namespace {

namespace fs = std::filesystem;
using clock_text::RecognitionTrace;
using clock_text::TextItem;
using clock_text::TracedLine;
using clock_text::TracedLook;

constexpr std::string_view kUsage =
    "usage: time-region-reader-inspect PICTURE... [--out DIR]\n"
    "Prints what the worker's recognizer reads in each picture, line by line and network by network, and\n"
    "what the clock-time filter keeps, and writes the picture with its lines drawn to DIR/NAME.inspect.png\n"
    "(DIR: the current directory unless given). See time-region-reader-inspect(1).\n";

struct Options {
    std::vector<std::string> pictures;
    fs::path outDirectory = ".";
};

/// The options of `arguments`, or nullopt (after a message) when they are not understood.
std::optional<Options> parseOptions(const std::vector<std::string_view>& arguments) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--out") {
            if (i + 1 == arguments.size()) {
                std::cerr << "time-region-reader-inspect: --out needs a folder\n" << kUsage;
                return std::nullopt;
            }
            options.outDirectory = arguments[++i];
        } else if (!optionsEnded && argument.starts_with("--out=")) {
            options.outDirectory = argument.substr(std::string_view("--out=").size());
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            std::cerr << "time-region-reader-inspect: unknown option " << argument << "\n" << kUsage;
            return std::nullopt;
        } else {
            options.pictures.emplace_back(argument);
        }
    }
    if (options.pictures.empty()) {
        std::cerr << kUsage;
        return std::nullopt;
    }
    return options;
}

std::string lookName(const clock_text::Look& look) {
    if (look.detected) {
        return "lines of the learned line detector";
    }
    if (look.bannerCells) {
        return "lines of a banner's character cells";
    }
    if (look.fromAfar) {
        return "lines of the picture seen from afar";
    }
    if (look.rowsJoined) {
        return "lines of the picture with the gaps between its rows closed";
    }
    if (look.foundFromAfar) {
        return "lines found on the picture seen from afar, read on the picture itself";
    }
    std::string name =
        look.inkSplit == clock_text::InkSplit::TwoClasses ? "ink split in two classes" : "ink split in three classes";
    if (look.medianFiltered) {
        name += ", lines found on the picture median filtered";
    }
    if (look.marginsOnBackground) {
        name += look.hollowsFilled ? ", lines read with their hollow glyphs filled"
                                   : ", lines read with the margins the picture's edge cuts on background";
    }
    return name;
}

/// A confidence as the worker's response writes it: the shortest text that reads back as the same double.
std::string exactNumber(double value) {
    std::array<char, 32> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return {digits.data(), result.ptr};
}

/// `value` with `decimals` digits after the point.
std::string fixedNumber(float value, int decimals) {
    std::array<char, 16> digits{};
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, decimals);
    return {digits.data(), result.ptr};
}

/// One item as printed: its text in quotes, exactly as read, and its confidence.
std::string itemText(const TextItem& item) { return "\"" + item.text + "\" " + fixedNumber(item.confidence, 4); }

std::string readingText(const clock_text::LineReading& reading) {
    if (reading.empty()) {
        return "nothing";
    }
    std::string text;
    for (const TextItem& item : reading) {
        text += (text.empty() ? "" : ", ") + itemText(item);
    }
    return text;
}

std::string boxText(const clock_text::PixelBox& box) {
    return "x " + std::to_string(box.left) + "-" + std::to_string(box.right) + ", y " + std::to_string(box.top) + "-" +
           std::to_string(box.bottom) + " (" + std::to_string(box.width()) + " x " + std::to_string(box.height()) + ")";
}

/// The look and line number (from 1) at which a line found again was read.
std::string whereRead(const RecognitionTrace& trace, std::size_t lookIndex, const clock_text::PixelBox& box) {
    for (std::size_t look = 0; look < lookIndex; ++look) {
        const std::vector<TracedLine>& lines = trace.looks[look].lines;
        for (std::size_t line = 0; line < lines.size(); ++line) {
            if (lines[line].box == box && !lines[line].readBefore) {
                return "look " + std::to_string(look + 1) + ", line " + std::to_string(line + 1);
            }
        }
    }
    return "an earlier look";
}

void printTrace(const RecognitionTrace& trace) {
    for (std::size_t lookIndex = 0; lookIndex < trace.looks.size(); ++lookIndex) {
        const TracedLook& look = trace.looks[lookIndex];
        std::cout << "  look " << (lookIndex + 1) << " (" << lookName(look.look) << "): " << look.lines.size()
                  << (look.lines.size() == 1 ? " line" : " lines")
                  << (lookIndex == trace.keptLook ? "; the recognizer returns its items" : "") << "\n";
        for (std::size_t lineIndex = 0; lineIndex < look.lines.size(); ++lineIndex) {
            const TracedLine& line = look.lines[lineIndex];
            std::cout << "    line " << (lineIndex + 1) << ": " << boxText(line.box) << "\n";
            if (line.readBefore) {
                std::cout << "      found again, read at " << whereRead(trace, lookIndex, line.box) << "\n";
                continue;
            }
            const bool settled = line.readings.size() == 1;
            for (std::size_t network = 0; network < line.readings.size(); ++network) {
                std::cout << "      network " << (network + 1) << ": " << readingText(line.readings[network])
                          << (settled                ? "  (settles the line)"
                              : network == line.kept ? "  <- kept"
                                                     : "")
                          << "\n";
            }
        }
    }
}

/// The items that the line at `box` gave, on the look that read it; null when no look read it.
const clock_text::LineReading* keptReading(const RecognitionTrace& trace, const clock_text::PixelBox& box) {
    for (const TracedLook& look : trace.looks) {
        for (const TracedLine& line : look.lines) {
            if (line.box == box && !line.readBefore) {
                return &line.given;
            }
        }
    }
    return nullptr;
}

/// A label as the picture's bitmap font can show it: the three signs as '-', the fullwidth O as 'O'.
std::string labelText(const clock_text::LineReading& reading) {
    if (reading.empty()) {
        return "nothing read";
    }
    std::string label;
    for (const TextItem& item : reading) {
        std::string text;
        for (const char32_t c : platform::decodeUtf8(platform::repairUtf8(item.text))) {
            const char32_t shown = c == U'\u2212' || c == U'\u2013' ? U'-' : c == U'\uFF2F' ? U'O' : c;
            text += platform::encodeUtf8(std::u32string(1, shown));
        }
        label += (label.empty() ? "" : " | ") + text + " " + fixedNumber(item.confidence, 2);
    }
    return label;
}

/// The boxes to draw: the lines of the look whose readings the recognizer gave, green where the filter kept
/// an item of them and red where not, each labelled with its kept reading; the lines of the other looks that
/// the kept one did not find too in blue.
std::vector<platform::PictureAnnotation> annotationsOf(const RecognitionTrace& trace) {
    std::vector<platform::PictureAnnotation> annotations;
    const auto toAnnotation = [](const clock_text::PixelBox& box, platform::BoxMark mark, std::string label) {
        return platform::PictureAnnotation{box.left, box.top, box.right, box.bottom, mark, std::move(label)};
    };
    if (trace.looks.empty()) {
        return annotations;
    }
    const std::vector<TracedLine>& keptLines = trace.looks[trace.keptLook].lines;
    for (std::size_t look = 0; look < trace.looks.size(); ++look) {
        for (const TracedLine& line : trace.looks[look].lines) {
            const bool inKeptLook = std::any_of(keptLines.begin(), keptLines.end(),
                                                [&](const TracedLine& kept) { return kept.box == line.box; });
            if (look != trace.keptLook && !inKeptLook) {
                annotations.push_back(toAnnotation(line.box, platform::BoxMark::OtherLook, ""));
            }
        }
    }
    for (const TracedLine& line : keptLines) {
        const clock_text::LineReading* reading = keptReading(trace, line.box);
        const bool kept = reading != nullptr && std::any_of(reading->begin(), reading->end(), [](const TextItem& item) {
                              return clockCandidateFromReading({item.text, item.confidence}).has_value();
                          });
        annotations.push_back(toAnnotation(line.box, kept ? platform::BoxMark::Kept : platform::BoxMark::NotKept,
                                           reading != nullptr ? labelText(*reading) : ""));
    }
    return annotations;
}

std::optional<std::vector<std::uint8_t>> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

/// The length of the request line that carries `pictureBytes`: {"png":"<base64>"}.
std::size_t requestLineBytes(std::size_t pictureBytes) { return 10 + (pictureBytes + 2) / 3 * 4; }

/// Inspects one picture; false (after a message on standard error) when it could not be read, recognized or
/// its annotated picture written.
bool inspect(const std::string& path, const fs::path& outDirectory, TextRecognizer& recognizer,
             const RecognitionTrace& trace) {
    const std::optional<std::vector<std::uint8_t>> bytes = fileBytes(path);
    if (!bytes) {
        std::cerr << "time-region-reader-inspect: " << path << ": cannot read the file: " << std::strerror(errno)
                  << "\n";
        return false;
    }
    const std::optional<platform::DecodedImage> image = platform::decodeImage(*bytes);
    if (!image) {
        std::cerr << "time-region-reader-inspect: " << path
                  << ": not a picture that the worker reads (PNG, JPEG, GIF, TIFF, WebP, BMP, PNM or JPEG 2000 "
                     "of at most 50,000,000 pixels and 16,384 a side); the worker answers it with its error\n";
        return false;
    }
    std::cout << path << ": " << image->width() << " x " << image->height() << " pixels\n";
    if (requestLineBytes(bytes->size()) >= kMaxRequestLineBytes) {
        std::cout << "  (as a request line of " << requestLineBytes(bytes->size())
                  << " bytes, the worker refuses it unread; what follows is what it reads in a smaller one)\n";
    }
    std::vector<TextReading> readings;
    try {
        readings = recognizeText(*image, recognizer);
    } catch (const RequestFailure&) {
        std::cerr << "time-region-reader-inspect: " << path << ": recognition failed\n";
        return false;
    }
    printTrace(trace);

    ClockResponse response;
    std::cout << "  clock-time filter:\n";
    for (const TextReading& reading : readings) {
        const std::optional<ClockCandidate> candidate = clockCandidateFromReading(reading);
        std::cout << "    " << itemText({reading.text, reading.confidence}) << ": "
                  << (candidate ? "kept as \"" + candidate->text + "\" " + exactNumber(candidate->confidence)
                                : std::string("not a clock time"))
                  << "\n";
        if (candidate) {
            response.candidates.push_back(*candidate);
        }
    }
    if (readings.empty()) {
        std::cout << "    nothing was read\n";
    }
    std::cout << "  response: " << encodeResponse(response).value_or("(cannot be encoded)") << "\n";

    const std::optional<std::vector<std::uint8_t>> png = platform::annotatedPicturePng(*bytes, annotationsOf(trace));
    const fs::path out = outDirectory / (fs::path(path).stem().string() + ".inspect.png");
    if (!png || !writeFile(out, *png)) {
        std::cerr << "time-region-reader-inspect: " << path << ": cannot write " << out.string() << "\n";
        return false;
    }
    std::cout << "  annotated picture: " << out.string() << "\n";
    return true;
}

}  // namespace
}  // namespace trr::app

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << trr::app::kUsage;
            return 0;
        }
    }
    const std::optional<trr::app::Options> options = trr::app::parseOptions(arguments);
    if (!options) {
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(options->outDirectory, error);
    if (error) {
        std::cerr << "time-region-reader-inspect: cannot make " << options->outDirectory.string() << ": "
                  << error.message() << "\n";
        return 2;
    }
    trr::clock_text::RecognitionTrace trace;
    const auto recognizer = trr::app::makeTracedShippedClockTextRecognizer(trace);
    bool allInspected = true;
    for (const std::string& picture : options->pictures) {
        try {
            allInspected = trr::app::inspect(picture, options->outDirectory, *recognizer, trace) && allInspected;
        } catch (const std::exception& failure) {
            std::cerr << "time-region-reader-inspect: " << picture << ": " << failure.what() << "\n";
            allInspected = false;
        }
        std::cout.flush();
    }
    return allInspected ? 0 : 1;
}
