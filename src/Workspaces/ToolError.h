#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// The error of a tool's adapter: one sentence, and whether nothing listens on the tool's
// socket (the tool then counts as not running rather than failing).
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& description, bool appAbsent = false)
        : std::runtime_error(description), appAbsent_(appAbsent) {}

    std::string description() const { return what(); }
    bool appAbsent() const noexcept { return appAbsent_; }

private:
    bool appAbsent_;
};

} // namespace quorvane
