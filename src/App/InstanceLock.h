#pragma once

#include <filesystem>
#include <optional>

namespace quorvane {

// The single-instance check: an exclusive flock on a lock file, held for the life of the object
// (the kernel drops it when the process ends, however it ends).
class InstanceLock {
public:
    // The lock on `file` (created 0600 with its folder), or none when another process holds it.
    // A file that cannot be opened for writing (a read-only folder) is locked through a
    // read-only descriptor; when it cannot be opened or locked at all, that is logged and the
    // lock returned holds nothing, so that the app runs on without it.
    static std::optional<InstanceLock> take(const std::filesystem::path& file);

    // Whether the lock is held (false when the app runs without it).
    bool held() const { return descriptor_ >= 0; }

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
