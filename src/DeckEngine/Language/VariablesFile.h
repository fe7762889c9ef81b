#pragma once

#include "DeckEngine/Language/Value.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvane {

// The writer of variables.json: every value the deck file can read, for the user and the
// user's agent to look paths up in. Skips writes that change nothing, writes at most once a
// second, and retries a failed write at the next update. Main thread only.
class VariablesFile {
public:
    using Clock = std::chrono::system_clock;

    static constexpr std::string_view about =
        "Every value Quorvane's deck file can read, as {path} in text or in conditions, and each "
        "plugin's actions. Rewritten when they change.";

    explicit VariablesFile(std::filesystem::path file) : file_(std::move(file)) {}

    // Writes `value` unless it equals the last value written or less than a second has passed
    // since that write. An object gets the member "about". Failures are logged, never thrown.
    void update(const Value& value, Clock::time_point now);

    const std::filesystem::path& file() const { return file_; }
    // The last value written successfully, as given (without "about").
    const std::optional<Value>& written() const { return written_; }
    Clock::time_point writtenAt() const { return writtenAt_; }

private:
    std::filesystem::path file_;
    std::optional<Value> written_;
    Clock::time_point writtenAt_ = Clock::time_point::min();
};

} // namespace quorvane
