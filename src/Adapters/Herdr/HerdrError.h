#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// The error of herdr's client: one sentence, and whether nothing listens on herdr's socket
// (herdr then counts as not running rather than failing).
class HerdrError : public std::runtime_error {
public:
    explicit HerdrError(const std::string& description, bool appAbsent = false)
        : std::runtime_error(description), appAbsent_(appAbsent) {}

    std::string description() const { return what(); }
    bool appAbsent() const noexcept { return appAbsent_; }

private:
    bool appAbsent_;
};

} // namespace quorvane
