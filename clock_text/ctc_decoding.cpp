#include "clock_text/ctc_decoding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace trr::clock_text {
namespace {

/// Each step's class probabilities, the softmax of its scores; classes x steps, as the scores.
class StepProbabilities {
public:
    StepProbabilities(const float* scores, int classes, int steps)
        : classes_(classes), steps_(steps), values_(static_cast<std::size_t>(classes) * steps) {
        for (int t = 0; t < steps; ++t) {
            float highest = scores[t];
            for (int c = 1; c < classes; ++c) {
                highest = std::max(highest, scores[static_cast<std::ptrdiff_t>(c) * steps + t]);
            }
            float sum = 0;
            for (int c = 0; c < classes; ++c) {
                const float e = std::exp(scores[static_cast<std::ptrdiff_t>(c) * steps + t] - highest);
                at(c, t) = e;
                sum += e;
            }
            for (int c = 0; c < classes; ++c) {
                at(c, t) /= sum;
            }
            finite_ = finite_ && std::isfinite(sum);
        }
    }

    /// False when a score was not a number or infinite, so that probabilities cannot be compared.
    [[nodiscard]] bool finite() const { return finite_; }
    [[nodiscard]] int classes() const { return classes_; }
    [[nodiscard]] int steps() const { return steps_; }
    [[nodiscard]] float operator()(int c, int t) const { return values_[static_cast<std::size_t>(c) * steps_ + t]; }

private:
    float& at(int c, int t) { return values_[static_cast<std::size_t>(c) * steps_ + t]; }

    int classes_;
    int steps_;
    bool finite_ = true;
    std::vector<float> values_;
};

std::vector<PathSymbol> bestPath(const StepProbabilities& p) {
    std::vector<PathSymbol> path;
    int previous = 0;
    for (int t = 0; t < p.steps(); ++t) {
        int best = 0;
        for (int c = 1; c < p.classes(); ++c) {
            if (p(c, t) > p(best, t)) {
                best = c;
            }
        }
        if (best != 0 && best == previous) {
            path.back().probability = std::max(path.back().probability, p(best, t));
            path.back().lastStep = t;
        } else if (best != 0) {
            path.push_back({best, p(best, t), t, t});
        }
        previous = best;
    }
    return path;
}

/// How many labellings the search keeps from step to step, and the smallest probability of a class at a
/// step that it follows: the probability of a small alphabet lies in two or three classes at each step.
constexpr std::size_t kBeamWidth = 8;
constexpr float kMinFollowedProbability = 1e-3F;

/// The likeliest labelling, found by CTC prefix beam search. A small or faint glyph may spread its
/// probability over a few steps that the blank, or a look-alike, wins one by one: the best path then
/// loses or changes it, though the glyph is the likelier reading of those steps taken together.
std::vector<int> likeliestLabelling(const StepProbabilities& p) {
    struct Prefix {
        std::vector<int> labels;
        double endingInBlank = 0;
        double endingInLabel = 0;
        [[nodiscard]] double total() const { return endingInBlank + endingInLabel; }
    };
    std::vector<Prefix> beam{Prefix{{}, 1.0, 0.0}};
    std::vector<Prefix> next;
    const auto entryFor = [&next](std::vector<int> labels) -> Prefix& {
        const auto found =
            std::find_if(next.begin(), next.end(), [&](const Prefix& prefix) { return prefix.labels == labels; });
        return found != next.end() ? *found : next.emplace_back(Prefix{std::move(labels), 0.0, 0.0});
    };
    for (int t = 0; t < p.steps(); ++t) {
        next.clear();
        for (const Prefix& prefix : beam) {
            const double blank = p(0, t);
            Prefix& same = entryFor(prefix.labels);
            same.endingInBlank += prefix.total() * blank;
            if (!prefix.labels.empty()) {
                same.endingInLabel += prefix.endingInLabel * p(prefix.labels.back(), t);
            }
            for (int c = 1; c < p.classes(); ++c) {
                if (p(c, t) < kMinFollowedProbability) {
                    continue;
                }
                // The same label twice in a row needs a blank between; without one it is the label going on.
                const bool repeat = !prefix.labels.empty() && prefix.labels.back() == c;
                const double from = repeat ? prefix.endingInBlank : prefix.total();
                std::vector<int> longer = prefix.labels;
                longer.push_back(c);
                entryFor(std::move(longer)).endingInLabel += from * p(c, t);
            }
        }
        std::sort(next.begin(), next.end(), [](const Prefix& a, const Prefix& b) { return a.total() > b.total(); });
        if (next.size() > kBeamWidth) {
            next.resize(kBeamWidth);
        }
        // Only the ratios count; scaling each step keeps a long line's probabilities in range.
        const double scale = next.front().total();
        if (scale > 0) {
            for (Prefix& prefix : next) {
                prefix.endingInBlank /= scale;
                prefix.endingInLabel /= scale;
            }
        }
        std::swap(beam, next);
    }
    return beam.front().labels;
}

/// The likeliest path that reads as `labels` (a Viterbi alignment), as symbols; empty when none does.
std::vector<PathSymbol> alignedPath(const StepProbabilities& p, const std::vector<int>& labels) {
    // The states of a path: a blank, the first label, a blank, the second label, ..., a blank.
    const std::size_t states = 2 * labels.size() + 1;
    const auto classOf = [&](std::size_t s) { return s % 2 == 0 ? 0 : labels[s / 2]; };
    const auto logOf = [&](std::size_t s, int t) {
        return std::log(std::max(p(classOf(s), t), std::numeric_limits<float>::min()));
    };
    constexpr float kUnreachable = -std::numeric_limits<float>::infinity();
    const int steps = p.steps();
    std::vector<float> score(states, kUnreachable);
    std::vector<float> next(states);
    std::vector<std::uint32_t> cameFrom(states * static_cast<std::size_t>(steps), 0);
    score[0] = logOf(0, 0);
    if (states > 1) {
        score[1] = logOf(1, 0);
    }
    for (int t = 1; t < steps; ++t) {
        for (std::size_t s = 0; s < states; ++s) {
            std::size_t from = s;
            if (s >= 1 && score[s - 1] > score[from]) {
                from = s - 1;
            }
            // A label may follow the label before it straight away, unless it is the same class.
            if (s >= 2 && s % 2 == 1 && classOf(s) != classOf(s - 2) && score[s - 2] > score[from]) {
                from = s - 2;
            }
            next[s] = score[from] == kUnreachable ? kUnreachable : score[from] + logOf(s, t);
            cameFrom[static_cast<std::size_t>(t) * states + s] = static_cast<std::uint32_t>(from);
        }
        std::swap(score, next);
    }
    std::size_t state = states - 1;
    if (states > 1 && score[states - 2] > score[state]) {
        state = states - 2;
    }
    if (score[state] == kUnreachable) {
        return {};
    }
    std::vector<PathSymbol> path;
    path.reserve(labels.size());
    for (const int label : labels) {
        path.push_back({label, 0.0F, steps, -1});
    }
    for (int t = steps - 1; t >= 0; --t) {
        if (state % 2 == 1) {
            PathSymbol& symbol = path[state / 2];
            symbol.probability = std::max(symbol.probability, p(symbol.symbolClass, t));
            symbol.firstStep = t;
            symbol.lastStep = std::max(symbol.lastStep, t);
        }
        state = cameFrom[static_cast<std::size_t>(t) * states + state];
    }
    return path;
}

}  // namespace

std::vector<PathSymbol> decodedPath(const float* scores, int classes, int steps, int spaceClass) {
    if (steps < 1 || classes < 2) {
        return {};
    }
    const StepProbabilities probabilities(scores, classes, steps);
    std::vector<PathSymbol> best = bestPath(probabilities);
    if (!probabilities.finite()) {
        return best;
    }
    std::vector<int> labels = likeliestLabelling(probabilities);
    // A wide gap between words holds a little probability of a space at each of its steps; summed over the
    // paths, a labelling with a space somewhere in the gap outweighs the one without, though no step reads
    // one. So the spaces are the best path's.
    std::vector<int> bestGlyphs;
    for (const PathSymbol& symbol : best) {
        if (symbol.symbolClass != spaceClass) {
            bestGlyphs.push_back(symbol.symbolClass);
        }
    }
    std::vector<int> glyphs = labels;
    std::erase(glyphs, spaceClass);
    if (glyphs == bestGlyphs) {
        return best;
    }
    std::vector<PathSymbol> aligned = alignedPath(probabilities, labels);
    return aligned.empty() ? best : aligned;
}

}  // namespace trr::clock_text
