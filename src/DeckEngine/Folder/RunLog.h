#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane {

// deck.log: timestamped entries of what the deck engine ran and what failed. Once the file is
// above `limit` bytes, the next entry first cuts it to its newer half, from a line start.
struct RunLog {
    std::filesystem::path file;
    std::size_t limit = 100000;

    // Appends "<time> <text>" and a line break unless the text ends with one. Creates the file
    // with mode 0600. Never fails: an entry that can't be written is dropped.
    void append(std::string_view text, std::chrono::system_clock::time_point at) const;

    // "YYYY-MM-DDTHH:MM:SSZ" in UTC.
    static std::string timeText(std::chrono::system_clock::time_point at);
};

} // namespace quorvane
