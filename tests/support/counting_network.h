#pragma once

// A clock-text network for tests: it scores each line as scripted, whatever the line shows, and counts
// what it is asked, so that a test shows which lines are read, by which network and how often.

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock_text/line_rules.h"
#include "clock_text/network.h"

namespace trr::testing {

/// What a CountingNetwork was asked, call by call; shared with the test, as the network itself goes to its
/// reader.
struct NetworkCalls {
    std::vector<int> widths;                 ///< each call's input width
    std::vector<std::vector<float>> inputs;  ///< each call's input, as it came
    [[nodiscard]] std::size_t count() const { return widths.size(); }
};

class CountingNetwork final : public clock_text::LineNetwork {
public:
    /// Reads the n-th line it is given as the n-th of `scripts`, and every later one as the last. A script
    /// has a character for each class that a share of the line's steps reads, spread evenly over its steps
    /// (so "1_2" reads a third of the steps each as 1, blank, 2): the alphabet's ASCII characters as
    /// themselves, '_' the blank, ' ' a space, '?' another glyph, '#' an icon. At each step the scripted
    /// class has `probability` and the others share what is left. With `scoresAlike`, of one script only, it
    /// says that it scores the same input alike (scoresTheSameInputAlike), so that its reader keeps its scores.
    CountingNetwork(std::vector<std::string> scripts, float probability, std::shared_ptr<NetworkCalls> calls,
                    bool scoresAlike = false)
        : scripts_(std::move(scripts)), probability_(probability), calls_(std::move(calls)), scoresAlike_(scoresAlike) {
        if (scripts_.empty() || probability_ <= 0 || probability_ >= 1) {
            throw std::invalid_argument("a counting network needs a script and a probability between 0 and 1");
        }
        if (scoresAlike_ && scripts_.size() != 1) {
            throw std::invalid_argument("a counting network of several scripts scores the same input otherwise");
        }
    }

    [[nodiscard]] bool scoresTheSameInputAlike() const override { return scoresAlike_; }

    std::vector<float> score(std::vector<float>& input, int /*rows*/, int width, int& steps) override {
        const std::string& script = scripts_[std::min(calls_->count(), scripts_.size() - 1)];
        calls_->widths.push_back(width);
        calls_->inputs.push_back(input);
        steps = width / clock_text::kWidthStep;
        // Scores whose softmax gives the scripted class `probability` and each other class an equal share.
        const float scripted = std::log(probability_ * (clock_text::kClassCount - 1) / (1 - probability_));
        std::vector<float> scores(static_cast<std::size_t>(clock_text::kClassCount) * steps, 0.0F);
        for (int t = 0; t < steps; ++t) {
            const std::size_t at = static_cast<std::size_t>(t) * script.size() / static_cast<std::size_t>(steps);
            scores[static_cast<std::size_t>(classOf(script[at])) * steps + t] = scripted;
        }
        return scores;
    }

private:
    static int classOf(char c) {
        switch (c) {
            case '_':
                return 0;
            case '?':
                return clock_text::kOtherGlyphClass;
            case '#':
                return clock_text::kIconClass;
            default:
                break;
        }
        const auto found =
            std::find(clock_text::kClassTexts.begin() + 1, clock_text::kClassTexts.end(), std::string_view(&c, 1));
        if (found == clock_text::kClassTexts.end()) {
            throw std::invalid_argument(std::string("no class for '") + c + "'");
        }
        return static_cast<int>(found - clock_text::kClassTexts.begin());
    }

    std::vector<std::string> scripts_;
    float probability_;
    std::shared_ptr<NetworkCalls> calls_;
    bool scoresAlike_;
};

}  // namespace trr::testing
