#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace quorvane {

// The hook lines that wait for the core: filled by the hook socket's threads, taken on the
// core, bounded in lines and in bytes. A line beyond the bound is dropped and counted, so that
// a flood of lines costs the core no more than the bound. Safe to use from any thread.
class HookLineQueue {
public:
    static constexpr std::size_t maxLines = 1024;
    static constexpr std::size_t maxBytes = 16 * 1024 * 1024;

    enum class Pushed {
        queued,     // the taker is at work and will come to it
        queuedIdle, // the taker was idle: it has to be started
        dropped,    // over the bound
    };

    Pushed push(std::string line);
    // The oldest line; none when there is none left, and the taker counts as idle from then on
    // until a push starts it again.
    std::optional<std::string> take();
    // How many lines were dropped since the last call.
    std::size_t takeDropped();

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
    bool taking_ = false;
};

} // namespace quorvane
