/*
 * Passes lines from many threads to one taker under a single mutex, with taking_ telling push
 * whether that taker must be started.
 */
#include "App/HookLineQueue.h"

namespace quorvane {

HookLineQueue::Pushed HookLineQueue::push(std::string line) {
    std::lock_guard lock(mutex_);
    // The incoming line counts towards the byte bound, so one line larger than maxBytes is dropped
    // even when the queue is empty.
    if (lines_.size() >= maxLines || bytes_ + line.size() > maxBytes) {
        ++dropped_;
        return Pushed::dropped;
    }
    bytes_ += line.size();
    lines_.push_back(std::move(line));
    if (taking_) {
        return Pushed::queued;
    }
    taking_ = true;
    return Pushed::queuedIdle;
}

std::optional<std::string> HookLineQueue::take() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) {
        // Going idle happens under the same lock as the check for emptiness: a push either comes
        // before it and its line is taken, or comes after it and returns queuedIdle. Apart, a line
        // could be left waiting with no taker started.
        taking_ = false;
        return std::nullopt;
    }
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    bytes_ -= line.size();
    return line;
}

std::size_t HookLineQueue::takeDropped() {
    std::lock_guard lock(mutex_);
    std::size_t dropped = dropped_;
    dropped_ = 0;
    return dropped;
}

} // namespace quorvane
