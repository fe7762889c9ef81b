/*
 * Keeps one entry per terminal between polls and decides which screens need reading. A poll calls
 * terminalsToRead, which rebuilds the entries and returns ids, and then read for each screen,
 * which stores the detected state and clears the request. A read is asked for after a change, once
 * more at the next poll, and again after a reading that differs from the last.
 */
#include "AgentStatus/AgentStatusTracker.h"

namespace quorvane {

namespace {

constexpr std::int64_t maxStreak = 2;
// An entry survives this many polls without its terminal and is dropped at the next.
constexpr int maxMissed = 2;

// Unknown becomes idle here; read() keeps the difference in the positive flag.
ScreenReading::State readingState(AgentState state) {
    switch (state) {
    case AgentState::working:
        return ScreenReading::State::working;
    case AgentState::blocked:
        return ScreenReading::State::blocked;
    case AgentState::idle:
    case AgentState::unknown:
        break;
    }
    return ScreenReading::State::idle;
}

} // namespace

AgentStatusTracker::AgentStatusTracker() : rules_(&AgentRules::bundled()) {}

AgentStatusTracker::AgentStatusTracker(const AgentRules& rules) : rules_(&rules) {}

std::vector<std::string>
AgentStatusTracker::terminalsToRead(const std::vector<Terminal>& terminals) {
    std::map<std::string, Entry, std::less<>> next;
    for (const Terminal& terminal : terminals) {
        if (next.contains(terminal.id)) {
            continue;
        }
        // A terminal without an agent or rules is treated as missing, so an earlier entry for it
        // is carried below for a while.
        if (!terminal.agent || !rules_->ruleSet(*terminal.agent)) {
            continue;
        }
        auto old = entries_.find(terminal.id);
        Entry entry;
        if (old != entries_.end() && old->second.agent == terminal.agent) {
            const Entry& previous = old->second;
            bool changed =
                terminal.title != previous.title || terminal.activity != previous.activity;
            entry.agent = previous.agent;
            entry.reading = previous.reading;
            entry.confirmRead = previous.confirmRead;
            entry.settleRead = changed;
            // A title change at poll 5 asks for reads at 5 and, through settleRead, at 6; poll 7
            // asks for none if nothing changed and the last read confirmed the reading. An
            // unanswered request stays set.
            entry.needsRead =
                previous.needsRead || previous.confirmRead || previous.settleRead || changed;
        } else {
            // A different agent starts afresh, dropping the reading made by the old agent's rules.
            entry.agent = terminal.agent;
            entry.needsRead = true;
            entry.settleRead = true;
        }
        entry.title = terminal.title;
        entry.activity = terminal.activity;
        next.emplace(terminal.id, std::move(entry));
    }
    for (auto& [id, entry] : entries_) {
        if (next.contains(id) || entry.missed >= maxMissed) {
            continue;
        }
        Entry carried = std::move(entry);
        ++carried.missed;
        next.emplace(id, std::move(carried));
    }
    entries_ = std::move(next);

    std::vector<std::string> ids;
    for (const auto& [id, entry] : entries_) {
        if (entry.needsRead) {
            ids.push_back(id);
        }
    }
    return ids;
}

void AgentStatusTracker::read(std::string_view id, std::string_view screen) {
    auto found = entries_.find(id);
    if (found == entries_.end() || !found->second.agent) {
        return;
    }
    Entry& entry = found->second;
    auto rules = rules_->ruleSet(*entry.agent);
    if (!rules) {
        return;
    }
    AgentDetection detection = rules->detect(screen, entry.title, "");
    // Cleared before the early return, so a screen whose rule keeps the previous state still
    // counts as read.
    entry.needsRead = false;
    entry.confirmRead = false;
    if (detection.keepsPreviousState) {
        return;
    }
    ScreenReading::State state = readingState(detection.state);
    // With no matching rule, idle is positive just when the set has no idle rule, since no rule
    // could then report it.
    bool positive =
        detection.ruleID ? detection.state != AgentState::unknown : !rules->hasIdleRule();
    if (!entry.reading || entry.reading->state != state || entry.reading->positive != positive) {
        entry.reading = ScreenReading{state, 1, positive, false};
        // A new reading starts at streak 1 and asks for one more read, which can raise it to 2.
        entry.confirmRead = true;
    } else {
        entry.reading->streak = std::min(entry.reading->streak + 1, maxStreak);
    }
}

std::map<std::string, ScreenReading> AgentStatusTracker::readings() const {
    std::map<std::string, ScreenReading> out;
    for (const auto& [id, entry] : entries_) {
        if (entry.reading) {
            out.emplace(id, *entry.reading);
        }
    }
    return out;
}

} // namespace quorvane
