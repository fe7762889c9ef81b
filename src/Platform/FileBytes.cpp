#include "Platform/FileBytes.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Reads up to `limit` bytes of the regular file, and one more when `whole` is set, so that a
// file over the limit is told from one of exactly the limit.
FileRead readRegular(const std::filesystem::path& file, std::size_t limit, bool whole) {
    FileRead read;
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        read.code = errno;
        read.failure = read.code == ENOENT || read.code == ENOTDIR ? FileRead::Failure::missing
                                                                   : FileRead::Failure::unreadable;
        return read;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        read.failure =
            S_ISDIR(info.st_mode) ? FileRead::Failure::folder : FileRead::Failure::notRegular;
        ::close(descriptor);
        return read;
    }
    std::size_t wanted = whole ? limit + 1 : limit;
    std::string bytes;
    // Files under /proc tell no size: the buffer grows as they are read.
    bytes.resize(std::min<std::size_t>(info.st_size > 0 ? info.st_size : 4096, wanted));
    std::size_t filled = 0;
    while (filled < wanted) {
        if (filled == bytes.size()) {
            bytes.resize(std::min(wanted, bytes.size() * 2 + 4096));
        }
        ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            read.code = errno;
            read.failure = FileRead::Failure::unreadable;
            ::close(descriptor);
            return read;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    if (whole && filled > limit) {
        read.failure = FileRead::Failure::tooLarge;
        return read;
    }
    bytes.resize(filled);
    read.bytes = std::move(bytes);
    return read;
}

} // namespace

std::string FileRead::reason(std::size_t limit) const {
    switch (failure) {
    case Failure::folder:
        return "a folder";
    case Failure::notRegular:
        return "not a regular file";
    case Failure::tooLarge:
        return "larger than " + std::to_string(limit) + " bytes";
    case Failure::missing:
    case Failure::unreadable:
        break;
    }
    return std::strerror(code);
}

FileRead readFile(const std::filesystem::path& file, std::size_t limit) {
    return readRegular(file, limit, true);
}

std::optional<std::string> readFileBytes(const std::filesystem::path& file, std::size_t limit) {
    return readFile(file, limit).bytes;
}

std::optional<std::string> readFileStart(const std::filesystem::path& file, std::size_t limit) {
    return readRegular(file, limit, false).bytes;
}

std::vector<std::string> listFolder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

} // namespace quorvane
