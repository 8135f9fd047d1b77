// Measures one combination of the Tesseract recognizer's settings on the picture set, in process and on
// several threads (one engine each), so that many combinations can be compared quickly. It prints the share
// of clock pictures read whole (signs counted leniently and exactly), the pictures with a wrong candidate, the
// false positives on the negatives and the engine's CPU time per picture. The shipped settings are the
// starting point; each flag changes one of them.
//
//   build-dir/bench/accuracy/trr_tune_tesseract [flags]
//     preparation: --polarity 0|1  --binarize 0|1|sauvola  --sauvola-k F  --bias F  --local-tiles F
//                  --local-min N  --background F  --blob-ink F  --badge F  --outline-fill F  --stretch 0|1
//                  --height PX  --min-scale F  --max-scale F  --widen F  --thicken PX  --padding PX
//     engine:      --psm N  --var NAME=VALUE (repeatable)
//     regions:     --gap F  --symbol-gap F  --symbol-confidence F  --join-gap F  --min-confidence F  --minus 0|1
//                  --lone-letter 0|1  --colon-join-gap F  --detached-symbol-gap F  --semicolon-depth F
//     run:         --threads N  --tag TAG  --limit N  --repeat N  --pictures DIR  --by-tag  --failures  --dump DIR
//                  --help
//
// --limit N measures only the first N pictures of labels.jsonl, so that figures stay comparable while
// pictures are added to the set. --repeat N reads every picture N times and keeps its least CPU time, so
// that speed can be compared on a machine that other work shares.

#include <leptonica/allheaders.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tesseract_recognizer.h"
#include "clock_reading/clock_time_filter.h"
#include "engines/tesseract/tesseract_reader.h"
#include "platform/decoded_image.h"

namespace {

struct Label {
    std::string file;
    std::vector<std::string> expected;
    std::vector<std::string> tags;
};

struct Outcome {
    std::vector<std::string> candidates;
    std::vector<std::string> readings;  ///< every region's best text, for looking at failures
    bool failed = false;
    double cpuMilliseconds = 0;
};

std::vector<Label> readLabels(const std::string& folder, const std::string& tag, std::size_t limit) {
    std::vector<Label> labels;
    std::ifstream file(folder + "/labels.jsonl");
    std::string line;
    simdjson::dom::parser parser;
    for (std::size_t read = 0; read < limit && std::getline(file, line); ++read) {
        const simdjson::dom::element entry = parser.parse(line);
        Label label;
        label.file = std::string(std::string_view(entry["file"]));
        for (const auto text : entry["expected"].get_array()) {
            label.expected.emplace_back(std::string_view(text));
        }
        for (const auto text : entry["tags"].get_array()) {
            label.tags.emplace_back(std::string_view(text));
        }
        if (tag.empty() || std::find(label.tags.begin(), label.tags.end(), tag) != label.tags.end()) {
            labels.push_back(std::move(label));
        }
    }
    return labels;
}

std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

/// Folds U+2212 and U+2013 into a hyphen-minus, for comparing with the sign counted leniently.
std::string foldSign(const std::string& text) {
    for (const std::string sign : {"\u2212", "\u2013"}) {
        if (text.rfind(sign, 0) == 0) {
            std::string folded = "-";
            return folded.append(text, sign.size());
        }
    }
    return text;
}

bool foundAll(const Label& label, std::vector<std::string> candidates, bool lenient) {
    for (const std::string& expected : label.expected) {
        const auto match = std::find_if(candidates.begin(), candidates.end(), [&](const std::string& text) {
            return lenient ? foldSign(text) == foldSign(expected) : text == expected;
        });
        if (match == candidates.end()) {
            return false;
        }
        candidates.erase(match);
    }
    return true;
}

bool hasWrong(const Label& label, const std::vector<std::string>& candidates) {
    return std::any_of(candidates.begin(), candidates.end(), [&](const std::string& text) {
        return std::none_of(label.expected.begin(), label.expected.end(),
                            [&](const std::string& expected) { return foldSign(text) == foldSign(expected); });
    });
}

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Outcome readPicture(trr::TextRecognizer& recognizer, const std::string& bytes) {
    Outcome outcome;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const double started = threadCpuMilliseconds();
    const auto image = trr::platform::decodeImage({data, bytes.size()});
    if (!image) {
        outcome.failed = true;
        return outcome;
    }
    trr::TextRecognitionRequest request;
    request.usesLanguageCorrection = false;
    request.recognitionLanguages = {"en-US"};
    outcome.failed = !recognizer.perform(*image, request);
    outcome.cpuMilliseconds = threadCpuMilliseconds() - started;
    if (request.results) {
        for (const auto& observation : *request.results) {
            for (const auto& best : observation.topCandidates(1)) {
                outcome.readings.push_back(best.string + " @" + std::to_string(best.confidence).substr(0, 4));
                if (const auto candidate = trr::clockCandidateFromReading({best.string, best.confidence})) {
                    outcome.candidates.push_back(candidate->text);
                }
            }
        }
    }
    return outcome;
}

struct Tally {
    int positives = 0, lenient = 0, exact = 0, wrong = 0, negatives = 0, falsePositives = 0, failures = 0;

    void add(const Label& label, const Outcome& outcome) {
        failures += outcome.failed ? 1 : 0;
        if (label.expected.empty()) {
            ++negatives;
            falsePositives += outcome.candidates.empty() ? 0 : 1;
            return;
        }
        ++positives;
        lenient += foundAll(label, outcome.candidates, true) ? 1 : 0;
        exact += foundAll(label, outcome.candidates, false) ? 1 : 0;
        wrong += hasWrong(label, outcome.candidates) ? 1 : 0;
    }
};

constexpr const char* kUsage =
    "trr_tune_tesseract [flags]: the Tesseract recognizer in process over the picture set\n"
    "  preparation: --polarity 0|1  --binarize 0|1|sauvola  --sauvola-k F  --bias F  --local-tiles F\n"
    "               --local-min N  --background F  --blob-ink F  --badge F  --outline-fill F  --stretch 0|1\n"
    "               --height PX  --min-scale F  --max-scale F  --widen F  --thicken PX  --padding PX\n"
    "  engine:      --psm N  --var NAME=VALUE (repeatable)\n"
    "  regions:     --gap F  --symbol-gap F  --symbol-confidence F  --join-gap F  --min-confidence F  --minus 0|1\n"
    "               --lone-letter 0|1  --colon-join-gap F  --detached-symbol-gap F  --semicolon-depth F\n"
    "  run:         --threads N  --tag TAG  --limit N (first N pictures only)  --repeat N (least time of N)\n"
    "               --pictures DIR  --by-tag\n"
    "               --failures  --dump DIR (the prepared pages as PNG)  --help\n";

double share(int part, int whole) { return whole == 0 ? 0 : 100.0 * part / whole; }

}  // namespace

int main(int argc, char** argv) {
    trr::engines::tesseract::TesseractSettings settings = trr::engines::tesseract::shippedTesseractSettings();
    std::string pictures = TRR_ACCURACY_PICTURES;
    std::string tag;
    unsigned threads = std::max(1U, std::thread::hardware_concurrency());
    bool showFailures = false;
    bool byTag = false;
    std::string dumpFolder;  // writes the page prepared for the engine of every picture there
    std::size_t limit = SIZE_MAX;
    int repeats = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (flag == "--failures") {
            showFailures = true;
            continue;
        }
        if (flag == "--by-tag") {
            byTag = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "missing value after " << flag << "\n";
            return 2;
        }
        const std::string value = argv[++i];
        auto& preparation = settings.preparation;
        if (flag == "--psm") {
            settings.pageSegmentationMode = std::stoi(value);
        } else if (flag == "--height") {
            preparation.targetTextHeight = std::stoi(value);
        } else if (flag == "--polarity") {
            preparation.normalizePolarity = value == "1";
        } else if (flag == "--stretch") {
            preparation.stretchContrast = value == "1";
        } else if (flag == "--binarize") {
            preparation.binarization = value == "sauvola" ? trr::engines::tesseract::Binarization::Sauvola
                                       : value == "1"     ? trr::engines::tesseract::Binarization::Global
                                                          : trr::engines::tesseract::Binarization::None;
        } else if (flag == "--sauvola-k") {
            preparation.sauvolaFactor = std::stof(value);
        } else if (flag == "--local-tiles") {
            preparation.localContrastTiles = std::stof(value);
        } else if (flag == "--local-min") {
            preparation.localContrastMinDifference = std::stoi(value);
        } else if (flag == "--badge") {
            preparation.badgeMinAspect = std::stof(value);
        } else if (flag == "--background") {
            preparation.backgroundWindow = std::stof(value);
        } else if (flag == "--blob-ink") {
            preparation.backgroundBlobInk = std::stof(value);
        } else if (flag == "--widen") {
            preparation.widening = std::stof(value);
        } else if (flag == "--thicken") {
            preparation.thickening = std::stoi(value);
        } else if (flag == "--outline-fill") {
            preparation.outlineFillDarkness = std::stof(value);
        } else if (flag == "--bias") {
            preparation.thresholdBias = std::stof(value);
        } else if (flag == "--padding") {
            preparation.padding = std::stoi(value);
        } else if (flag == "--min-scale") {
            preparation.minScale = std::stof(value);
        } else if (flag == "--max-scale") {
            preparation.maxScale = std::stof(value);
        } else if (flag == "--gap") {
            settings.regionRules.splitGap = std::stof(value);
        } else if (flag == "--symbol-gap") {
            settings.regionRules.symbolSplitGap = std::stof(value);
        } else if (flag == "--symbol-confidence") {
            settings.regionRules.symbolConfidence = std::stof(value);
        } else if (flag == "--lone-letter") {
            settings.regionRules.loneLetterIsSymbol = value == "1";
        } else if (flag == "--colon-join-gap") {
            settings.regionRules.colonJoinGap = std::stof(value);
        } else if (flag == "--semicolon-depth") {
            settings.semicolonDepth = std::stof(value);
        } else if (flag == "--detached-symbol-gap") {
            settings.detachedSymbolGap = std::stof(value);
        } else if (flag == "--min-confidence") {
            settings.minRegionConfidence = std::stof(value);
        } else if (flag == "--join-gap") {
            settings.regionRules.joinGap = std::stof(value);
        } else if (flag == "--minus") {
            settings.readLeadingDashAsMinus = value == "1";
        } else if (flag == "--var") {
            const auto equals = value.find('=');
            settings.engineVariables.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (flag == "--repeat") {
            repeats = std::max(1, std::stoi(value));
        } else if (flag == "--threads") {
            threads = static_cast<unsigned>(std::stoi(value));
        } else if (flag == "--limit") {
            limit = static_cast<std::size_t>(std::stoul(value));
        } else if (flag == "--tag") {
            tag = value;
        } else if (flag == "--dump") {
            dumpFolder = value;
        } else if (flag == "--pictures") {
            pictures = value;
        } else {
            std::cerr << "unknown flag " << flag << "\n";
            return 2;
        }
    }

    const std::vector<Label> labels = readLabels(pictures, tag, limit);
    std::vector<std::string> bytes;
    bytes.reserve(labels.size());
    for (const Label& label : labels) {
        bytes.push_back(readBytes(pictures + "/" + label.file));
    }
    if (!dumpFolder.empty()) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes[i].data());
            const auto image = trr::platform::decodeImage({data, bytes[i].size()});
            if (!image) {
                continue;
            }
            const auto picture =
                trr::engines::tesseract::greyPix(image->greyPixels().data(), image->width(), image->height());
            if (!picture) {
                continue;
            }
            const auto prepared =
                trr::engines::tesseract::preparePictureForTesseract(picture.get(), settings.preparation);
            if (prepared.page) {
                pixWrite((dumpFolder + "/" + labels[i].file + ".png").c_str(), prepared.page.get(), IFF_PNG);
            }
        }
    }
    std::vector<Outcome> outcomes(labels.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            const auto recognizer = trr::app::makeTesseractRecognizer(settings);
            readPicture(*recognizer, bytes.front());  // loads the model outside the timed pictures
            for (std::size_t i = next++; i < labels.size(); i = next++) {
                outcomes[i] = readPicture(*recognizer, bytes[i]);
                for (int again = 1; again < repeats; ++again) {
                    outcomes[i].cpuMilliseconds =
                        std::min(outcomes[i].cpuMilliseconds, readPicture(*recognizer, bytes[i]).cpuMilliseconds);
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }

    Tally all;
    std::map<std::string, Tally> tagged;
    std::vector<double> times;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        all.add(labels[i], outcomes[i]);
        for (const std::string& labelTag : labels[i].tags) {
            tagged[labelTag].add(labels[i], outcomes[i]);
        }
        times.push_back(outcomes[i].cpuMilliseconds);
        const bool bad = labels[i].expected.empty() ? !outcomes[i].candidates.empty()
                                                    : !foundAll(labels[i], outcomes[i].candidates, true) ||
                                                          hasWrong(labels[i], outcomes[i].candidates);
        if (showFailures && bad) {
            std::printf("%s expected [", labels[i].file.c_str());
            for (const auto& text : labels[i].expected) {
                std::printf(" %s", text.c_str());
            }
            std::printf(" ] read [");
            for (const auto& text : outcomes[i].candidates) {
                std::printf(" %s", text.c_str());
            }
            std::printf(" ] regions [");
            for (const auto& text : outcomes[i].readings) {
                std::printf(" \"%s\"", text.c_str());
            }
            std::printf(" ]\n");
        }
    }
    std::sort(times.begin(), times.end());
    double total = 0;
    for (const double time : times) {
        total += time;
    }
    std::printf(
        "lenient %.1f%%  exact %.1f%%  wrong %.1f%%  false positives %d/%d  failures %d  "
        "cpu ms: median %.1f p95 %.1f mean %.1f  (%d pictures)\n",
        share(all.lenient, all.positives), share(all.exact, all.positives), share(all.wrong, all.positives),
        all.falsePositives, all.negatives, all.failures, times[times.size() / 2], times[(times.size() * 95) / 100],
        total / static_cast<double>(times.size()), static_cast<int>(labels.size()));
    if (byTag) {
        for (const auto& [name, tally] : tagged) {
            if (tally.positives > 0) {
                std::printf("  %-26s %4d  lenient %5.1f%%  wrong %d\n", name.c_str(), tally.positives,
                            share(tally.lenient, tally.positives), tally.wrong);
            } else {
                std::printf("  %-26s %4d  false positives %d\n", name.c_str(), tally.negatives, tally.falsePositives);
            }
        }
    }
    return 0;
}
