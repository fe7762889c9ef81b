/*
 * Takes an exclusive flock and ties it to a descriptor that the object owns. The lock is the flock
 * and not the file's existence, so a file left behind by an earlier run blocks nobody.
 */
#include "App/InstanceLock.h"

#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvane {

std::optional<InstanceLock> InstanceLock::take(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Kept because the second open overwrites errno; the log names the reason the writable open
    // failed.
    int openError = errno;
    if (descriptor < 0) {
        // A read-only descriptor holds a flock just as well.
        descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        Log("app").error("Can't open %{public}s: %{public}s; running without the lock that "
                         "keeps a second copy from starting",
                         file, std::strerror(openError));
        return InstanceLock(-1);
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, the one case that returns
    // none. A signal only repeats the call.
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) {
            return std::nullopt;
        }
        Log("app").error("Can't lock %{public}s: %{public}s; running without the lock that "
                         "keeps a second copy from starting",
                         file, std::strerror(error));
        return InstanceLock(-1);
    }
    return InstanceLock(descriptor);
}

std::filesystem::path InstanceLock::standardFile() {
    return paths::applicationSupport() / "quorvane.lock";
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : descriptor_(other.descriptor_) {
    // Leaves one owner: otherwise the moved-from object's destructor would close the descriptor
    // and drop the lock.
    other.descriptor_ = -1;
}

InstanceLock::~InstanceLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

} // namespace quorvane
