#include "App/InstanceLock.h"

#include "Platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace quorvane {

std::optional<InstanceLock> InstanceLock::take(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "Can't open " + file.string());
    }
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) {
            return std::nullopt;
        }
        throw std::system_error(error, std::generic_category(), "Can't lock " + file.string());
    }
    return InstanceLock(descriptor);
}

std::filesystem::path InstanceLock::standardFile() {
    return paths::applicationSupport() / "quorvane.lock";
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
}

InstanceLock::~InstanceLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

} // namespace quorvane
