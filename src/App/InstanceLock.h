#pragma once

#include <filesystem>
#include <optional>

namespace quorvane {

// The single-instance check: an exclusive flock on a lock file, held for the life of the object
// (the kernel drops it when the process ends, however it ends).
class InstanceLock {
public:
    // The lock on `file` (created 0600 with its folder), or none when another process holds it.
    // Throws std::system_error when the file cannot be opened.
    static std::optional<InstanceLock> take(const std::filesystem::path& file);

    // "quorvane.lock" in the application-support folder.
    static std::filesystem::path standardFile();

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

} // namespace quorvane
