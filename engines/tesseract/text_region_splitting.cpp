#include "engines/tesseract/text_region_splitting.h"

#include <algorithm>

namespace trr::engines::tesseract {
namespace {

bool hasLetterOrDigit(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Beyond ASCII, the lead bytes 0xC3 to 0xDF open the accented Latin, Greek and Cyrillic letters; 0xC2
        // opens Latin-1 symbols such as the © and » an icon is read as, and longer sequences are mostly
        // punctuation and symbols to this engine's model.
        return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
               (byte >= 0xC3 && byte <= 0xDF);
    });
}

/// True for a word of one character that is no digit: on a screen, beside other text, that is an icon
/// (a close button read as "X", a play triangle read as "D") far more often than a word.
bool isLoneLetter(const std::string& text) {
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return text.size() == length && !(lead >= '0' && lead <= '9');
}

bool looksLikeNoText(const LineWord& word, const RegionRules& rules) {
    return !hasLetterOrDigit(word.text) || word.confidence < rules.symbolConfidence ||
           (rules.loneLetterIsSymbol && isLoneLetter(word.text));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// True when `left` and `right` are the two digit groups of one clock time that the engine took apart at its
/// colon: "80:" and "36", or "576" and ":06".
bool splitAtColon(const std::string& left, const std::string& right) {
    const bool colonEndsLeft = left.size() >= 2 && left.back() == ':' && isDigit(left[left.size() - 2]);
    const bool colonOpensRight = right.size() >= 2 && right.front() == ':' && isDigit(right[1]);
    return (colonEndsLeft && isDigit(right.front())) || (colonOpensRight && isDigit(left.back()));
}

bool wider(int gap, float factor, int lineHeight) {
    return factor > 0 && static_cast<float>(gap) > factor * static_cast<float>(lineHeight);
}

/// A glyph that may be an icon: neither a letter nor a digit, nor punctuation a clock time is written with.
bool isDetachableSymbol(const std::string& text) {
    static const std::vector<std::string> kClockPunctuation = {":", ".", ",", "-", "\u2212", "\u2013", "\u2014"};
    return !text.empty() && !hasLetterOrDigit(text) &&
           std::find(kClockPunctuation.begin(), kClockPunctuation.end(), text) == kClockPunctuation.end();
}

}  // namespace

void readTailedColonsAsSemicolons(std::vector<WordGlyph>& glyphs, float depthFactor) {
    if (depthFactor <= 0) {
        return;
    }
    auto isDigitGlyph = [](const WordGlyph& glyph) { return glyph.text.size() == 1 && isDigit(glyph.text[0]); };
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i].text != ":") {
            continue;
        }
        bool tailed = false;
        for (const std::size_t neighbour : {i - 1, i + 1}) {  // i - 1 wraps past the end for the first glyph
            if (neighbour < glyphs.size() && isDigitGlyph(glyphs[neighbour])) {
                const WordGlyph& digit = glyphs[neighbour];
                const auto depth = static_cast<float>(glyphs[i].bottom - digit.bottom);
                tailed = tailed || depth > depthFactor * static_cast<float>(digit.bottom - digit.top);
            }
        }
        if (tailed) {
            glyphs[i].text = ";";
        }
    }
}

std::vector<LineWord> splitOffDetachedSymbols(const std::vector<WordGlyph>& glyphs, float confidence, int lineHeight,
                                              float gapFactor) {
    std::vector<LineWord> words;
    if (glyphs.empty()) {
        return words;
    }
    std::size_t first = 0;
    std::size_t last = glyphs.size();  // one past
    auto detached = [&](const WordGlyph& symbol, const WordGlyph& neighbour, int gap) {
        return isDetachableSymbol(symbol.text) && !isDetachableSymbol(neighbour.text) &&
               wider(gap, gapFactor, lineHeight);
    };
    const bool leading = glyphs.size() >= 2 && detached(glyphs[0], glyphs[1], glyphs[1].left - glyphs[0].right);
    if (leading) {
        words.push_back(LineWord{glyphs[0].text, confidence, glyphs[0].left, glyphs[0].right});
        first = 1;
    }
    const std::size_t n = glyphs.size();
    const bool trailing =
        n - first >= 2 && detached(glyphs[n - 1], glyphs[n - 2], glyphs[n - 1].left - glyphs[n - 2].right);
    if (trailing) {
        last = n - 1;
    }
    LineWord middle{"", confidence, glyphs[first].left, glyphs[last - 1].right};
    for (std::size_t i = first; i < last; ++i) {
        middle.text += glyphs[i].text;
    }
    words.push_back(std::move(middle));
    if (trailing) {
        words.push_back(LineWord{glyphs[n - 1].text, confidence, glyphs[n - 1].left, glyphs[n - 1].right});
    }
    return words;
}

std::vector<TextRegion> splitLineIntoRegions(const std::vector<LineWord>& words, int lineHeight,
                                             const RegionRules& rules) {
    std::vector<TextRegion> regions;
    float confidenceSum = 0;
    int wordCount = 0;
    const LineWord* previous = nullptr;
    auto close = [&] {
        if (wordCount > 0) {
            regions.back().confidence = confidenceSum / static_cast<float>(wordCount);
        }
        confidenceSum = 0;
        wordCount = 0;
    };
    for (const LineWord& word : words) {
        if (word.text.empty()) {
            continue;
        }
        const int gap = previous == nullptr ? 0 : word.left - previous->right;
        const bool symbolBeside =
            previous != nullptr && (looksLikeNoText(word, rules) || looksLikeNoText(*previous, rules));
        const bool colonGroups = previous != nullptr && rules.colonJoinGap > 0 &&
                                 splitAtColon(previous->text, word.text) && !wider(gap, rules.colonJoinGap, lineHeight);
        if (colonGroups) {
            regions.back().text += word.text;
        } else if (previous == nullptr || wider(gap, rules.splitGap, lineHeight) ||
                   (symbolBeside && wider(gap, rules.symbolSplitGap, lineHeight))) {
            close();
            regions.push_back(TextRegion{word.text, 0});
        } else {
            if (rules.joinGap <= 0 || wider(gap, rules.joinGap, lineHeight)) {
                regions.back().text += ' ';
            }
            regions.back().text += word.text;
        }
        confidenceSum += word.confidence;
        ++wordCount;
        previous = &word;
    }
    close();
    return regions;
}

}  // namespace trr::engines::tesseract
