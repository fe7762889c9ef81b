#pragma once

#include "DeckEngine/Folder/ConfigFolder.h"
#include "DeckEngine/Folder/PluginHost.h"
#include "DeckEngine/Language/Value.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quorvane {

// deck.status.json: what the last check of the deck folder found, how each plugin and
// ready-made key stands, the agents' report and the tool the deck shows; for the user and
// their coding agent. Written only when its value changed, and within one check at most once
// a second. Main actor only.
class StatusFile {
public:
    using Clock = std::chrono::system_clock;

    explicit StatusFile(std::filesystem::path file) : file_(std::move(file)) {}

    // Writes the status of `outcome` when the policy allows. Never throws: a failed write is
    // logged and tried again at the next call.
    void update(const ConfigFolder::Outcome& outcome,
                const std::map<std::string, PluginHost::Report>& reports,
                const std::optional<Value>& agents, const std::optional<std::string>& deckShows,
                Clock::time_point now);

    // The file's value.
    static Value statusValue(const ConfigFolder::Outcome& outcome,
                             const std::map<std::string, PluginHost::Report>& reports,
                             const std::optional<Value>& agents,
                             const std::optional<std::string>& deckShows);

    // "2h", "5m", "90s", "1.5s".
    static std::string secondsText(double seconds);
    // RFC 3339 in UTC with milliseconds: "2026-01-02T03:04:05.789Z".
    static std::string timeText(Clock::time_point time);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::optional<Value> written_;
    Clock::time_point writtenAt_ = Clock::time_point::min();
    std::optional<Clock::time_point> writtenCheck_;
};

} // namespace quorvane
