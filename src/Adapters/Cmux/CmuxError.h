#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// The error of everything that talks to cmux: one sentence, and whether nothing listens on the
// app's socket (the app then counts as not running rather than failing).
class CmuxError : public std::runtime_error {
public:
    explicit CmuxError(const std::string& description, bool appAbsent = false)
        : std::runtime_error(description), appAbsent_(appAbsent) {}

    std::string description() const { return what(); }
    bool appAbsent() const noexcept { return appAbsent_; }

private:
    bool appAbsent_;
};

} // namespace quorvane
