#pragma once

// A small tmpfs mounted on a folder for the life of the object: a file system that tests can
// fill or make read-only. Mounting needs root; `mounted()` is false otherwise, and the test
// skips.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace quorvane::testing {

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, std::size_t bytes) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::geteuid() == 0 && ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                        options.c_str()) == 0) {
            mounted_ = true;
        } else {
            why_ = ::geteuid() == 0 ? std::string("mount failed: ") + std::strerror(errno)
                                    : "mounting a small file system needs root";
        }
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

    // Fills what is left with one file, so that the next new block fails with ENOSPC.
    void fill() const {
        std::ofstream filler(folder_ / ".filler", std::ios::binary);
        std::string chunk(4096, 'x');
        while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) &&
               filler.flush()) {
        }
    }

    // Makes the file system read-only, as it is.
    bool makeReadOnly() const {
        return ::mount(nullptr, folder_.c_str(), nullptr,
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace quorvane::testing
