#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// The error of all Unix-socket work: one sentence, and whether connecting found nobody
// listening (callers then treat the tool as not running).
class SocketError : public std::runtime_error {
public:
    explicit SocketError(const std::string& description, bool nobodyListens = false)
        : std::runtime_error(description), nobodyListens_(nobodyListens) {}

    // The error of the failed system call named by `operation`, from the current errno:
    // "<operation>: timed out" for EAGAIN, else "<operation>: <strerror>". Only "connect"
    // failing with ENOENT or ECONNREFUSED counts as nobody listening.
    static SocketError posix(const std::string& operation);
    static SocketError posix(const std::string& operation, int error);

    std::string description() const { return what(); }
    bool nobodyListens() const noexcept { return nobodyListens_; }

private:
    bool nobodyListens_;
};

} // namespace quorvane
