#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// What reading a whole file found: its bytes, or why there are none.
struct FileRead {
    enum class Failure {
        missing,    // nothing at the path, or a folder on the way is none
        folder,     // a folder
        notRegular, // a named pipe, a device or a socket
        tooLarge,   // larger than the limit
        unreadable, // it could not be opened or read (`code` says why)
    };

    std::optional<std::string> bytes;
    Failure failure = Failure::missing;
    int code = 0;

    // Why there are no bytes, in a few words: the system's text for `code`, "a folder", "not a
    // regular file" or "larger than <n> bytes".
    std::string reason(std::size_t limit) const;
};

// The most that a file of the app, the deck folder or the desktop is read to.
inline constexpr std::size_t maxFileBytes = 32 * 1024 * 1024;

// Reads the whole regular file at `file` (links followed), at most `limit` bytes: it is opened
// without blocking, so that a named pipe cannot stall the caller, and anything but a regular
// file is refused, so that a link to a device cannot grow the caller without bound.
FileRead readFile(const std::filesystem::path& file, std::size_t limit = maxFileBytes);

// The bytes of readFile, or none whatever the failure.
std::optional<std::string> readFileBytes(const std::filesystem::path& file,
                                         std::size_t limit = maxFileBytes);

// The first `limit` bytes of the regular file at `file` (all of a shorter one), read the same
// way; none when it is no regular file or cannot be read.
std::optional<std::string> readFileStart(const std::filesystem::path& file, std::size_t limit);

// The names of the entries of `folder`, hidden ones too, without "." and ".."; empty when it
// can't be listed.
std::vector<std::string> listFolder(const std::filesystem::path& folder);

} // namespace quorvane
