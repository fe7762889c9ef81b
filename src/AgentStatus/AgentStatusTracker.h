#pragma once

#include "AgentStatus/AgentRules.h"
#include "Workspaces/ToolWorkspace.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Decides which terminal screens an adapter reads at each poll, turns each screen read into a
// ScreenReading by the agent's rule set, and counts equal readings in a row. Owned and used
// by one polling task.
class AgentStatusTracker {
public:
    // One terminal as the adapter sees it at this poll.
    struct Terminal {
        std::string id;
        // The agent running in it, where a known one does.
        std::optional<std::string> agent;
        std::string title;
        // A text that changes whenever the terminal's content changes.
        std::string activity;
    };

    // Reads by the shipped rule sets.
    AgentStatusTracker();
    // Reads by `rules`, which must outlive the tracker.
    explicit AgentStatusTracker(const AgentRules& rules);

    // Records this poll's terminals (in the tool's order) and gives the ids whose screens
    // must be read now, in ascending text order.
    std::vector<std::string> terminalsToRead(const std::vector<Terminal>& terminals);

    // Hands over the screen just read for a terminal that terminalsToRead returned.
    void read(std::string_view id, std::string_view screen);

    // Every tracked terminal's reading, including terminals missing for one or two polls.
    std::map<std::string, ScreenReading> readings() const;

private:
    struct Entry {
        std::optional<std::string> agent;
        std::string title;
        std::string activity;
        std::optional<ScreenReading> reading;
        bool needsRead = false;
        bool settleRead = false;
        bool confirmRead = false;
        int missed = 0;
    };

    const AgentRules* rules_;
    std::map<std::string, Entry, std::less<>> entries_;
};

} // namespace quorvane
