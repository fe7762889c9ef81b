/*
 * Runs compiled rules over one terminal's screen, title and progress text and reports the state of
 * the winning rule. The rules are walked once in the given order, each gate being tested on the
 * text of the region its rule names. A cache that lives for the one call supplies those texts, so
 * rules naming the same region share one.
 */
#include "AgentStatus/AgentDetection.h"

#include "AgentStatus/RegionText.h"

#include <memory>

namespace quorvane {

namespace {

// Region texts of one detection, each selected (and lower-cased or converted) at most once.
class RegionCache {
public:
    explicit RegionCache(const RegionInput& input) : input_(input), lines_(input.screen) {}

    RegionText& text(const ScreenRegion& region) {
        for (auto& [known, text] : texts_) {
            if (known == region) {
                return *text;
            }
        }
        auto made = std::make_unique<RegionText>(regionText(region, input_, lines_));
        texts_.emplace_back(region, std::move(made));
        return *texts_.back().second;
    }

private:
    RegionInput input_;
    ScreenLines lines_;
    // Texts sit behind pointers so that a reference handed out by text() survives growth of the
    // vector.
    std::vector<std::pair<ScreenRegion, std::unique_ptr<RegionText>>> texts_;
};

} // namespace

AgentDetection detectState(const std::vector<CompiledRule>& rules, std::string_view screen,
                           std::string_view title, std::string_view progress) {
    RegionCache cache(RegionInput{screen, title, progress});
    const CompiledRule* winner = nullptr;
    for (const CompiledRule& rule : rules) {
        // A later rule replaces the winner only with a strictly greater priority.
        if (winner != nullptr && rule.priority <= winner->priority) {
            // With matching rules of priority 5, 9 and 9, the second wins and the third goes
            // untested.
            continue;
        }
        if (gateMatches(rule.gate, cache.text(rule.region))) {
            winner = &rule;
        }
    }
    if (winner == nullptr) {
        return AgentDetection{AgentState::idle, std::nullopt, false};
    }
    return AgentDetection{winner->state.value_or(AgentState::unknown), winner->id,
                          winner->skipsStateUpdate};
}

} // namespace quorvane
