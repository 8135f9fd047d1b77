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

/// The labellings the search has reached, each stored once as its last label and the labelling before it,
/// so that the search handles a labelling as a number: the same labelling reached again, by a longer
/// prefix or another path, is found without comparing or copying labels.
class PrefixTrie {
public:
    static constexpr int kEmpty = 0;

    explicit PrefixTrie(int classes) : classes_(static_cast<std::size_t>(classes)) { addNode(kNone, 0); }

    /// The labelling `prefix` followed by `label` (below the classes), added when first reached.
    int extended(int prefix, int label) {
        const std::size_t at = static_cast<std::size_t>(prefix) * classes_ + static_cast<std::size_t>(label);
        if (children_[at] == kNone) {
            const int id = addNode(prefix, label);
            children_[at] = id;
        }
        return children_[at];
    }

    /// How many labellings there are; each is a number below it.
    [[nodiscard]] int size() const { return static_cast<int>(nodes_.size()); }
    /// The last label of `prefix`, which must not be empty.
    [[nodiscard]] int lastLabel(int prefix) const { return nodes_[static_cast<std::size_t>(prefix)].label; }
    /// The labels of `prefix`, first to last.
    [[nodiscard]] std::vector<int> labels(int prefix) const {
        std::vector<int> labels;
        for (int at = prefix; at != kEmpty; at = nodes_[static_cast<std::size_t>(at)].parent) {
            labels.push_back(nodes_[static_cast<std::size_t>(at)].label);
        }
        std::reverse(labels.begin(), labels.end());
        return labels;
    }

private:
    static constexpr int kNone = -1;
    struct Node {
        int parent;
        int label;
    };

    int addNode(int parent, int label) {
        nodes_.push_back({parent, label});
        children_.resize(children_.size() + classes_, kNone);
        return static_cast<int>(nodes_.size()) - 1;
    }

    std::size_t classes_;
    std::vector<Node> nodes_;
    std::vector<int> children_;  ///< each node's child by each label, kNone where it has none
};

/// A labelling of the beam with the probability of its paths that end in a blank and in its last label.
struct Prefix {
    int labelling = PrefixTrie::kEmpty;
    double endingInBlank = 0;
    double endingInLabel = 0;
    [[nodiscard]] double total() const { return endingInBlank + endingInLabel; }
};

/// A class that a step is followed into, with its probability at that step.
struct Followed {
    int label;
    float probability;
};

/// The classes other than the blank that step `t` is followed into (see kMinFollowedProbability), into
/// `followed`; the same for every labelling of the beam.
void followedAt(const StepProbabilities& p, int t, std::vector<Followed>& followed) {
    followed.clear();
    for (int c = 1; c < p.classes(); ++c) {
        if (p(c, t) >= kMinFollowedProbability) {
            followed.push_back({c, p(c, t)});
        }
    }
}

/// `next` cut to the kBeamWidth likeliest labellings, likeliest first, scaled so that the first has 1.
void keepLikeliest(std::vector<Prefix>& next) {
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
}

/// The likeliest labelling, found by CTC prefix beam search. A small or faint glyph may spread its
/// probability over a few steps that the blank, or a look-alike, wins one by one: the best path then
/// loses or changes it, though the glyph is the likelier reading of those steps taken together.
std::vector<int> likeliestLabelling(const StepProbabilities& p) {
    PrefixTrie trie(p.classes());
    std::vector<Followed> followed;
    std::vector<Prefix> beam{Prefix{PrefixTrie::kEmpty, 1.0, 0.0}};
    std::vector<Prefix> next;
    // Where each labelling stands in `next`, or -1 while it is not there.
    std::vector<int> slotOf;
    const auto entryFor = [&](int labelling) -> Prefix& {
        if (static_cast<std::size_t>(labelling) >= slotOf.size()) {
            slotOf.resize(static_cast<std::size_t>(trie.size()), -1);
        }
        int& slot = slotOf[static_cast<std::size_t>(labelling)];
        if (slot < 0) {
            slot = static_cast<int>(next.size());
            next.push_back(Prefix{labelling, 0.0, 0.0});
        }
        return next[static_cast<std::size_t>(slot)];
    };
    for (int t = 0; t < p.steps(); ++t) {
        next.clear();
        followedAt(p, t, followed);
        for (const Prefix& prefix : beam) {
            const double blank = p(0, t);
            const bool empty = prefix.labelling == PrefixTrie::kEmpty;
            const int last = empty ? 0 : trie.lastLabel(prefix.labelling);
            Prefix& same = entryFor(prefix.labelling);
            same.endingInBlank += prefix.total() * blank;
            if (!empty) {
                same.endingInLabel += prefix.endingInLabel * p(last, t);
            }
            for (const Followed& c : followed) {
                // The same label twice in a row needs a blank between; without one it is the label going on.
                const bool repeat = !empty && last == c.label;
                const double from = repeat ? prefix.endingInBlank : prefix.total();
                entryFor(trie.extended(prefix.labelling, c.label)).endingInLabel += from * c.probability;
            }
        }
        for (const Prefix& prefix : next) {
            slotOf[static_cast<std::size_t>(prefix.labelling)] = -1;
        }
        keepLikeliest(next);
        std::swap(beam, next);
    }
    return trie.labels(beam.front().labelling);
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
