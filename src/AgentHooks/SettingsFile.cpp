/*
 * Reads, replaces and deletes settings files while leaving symbolic links in place: the path is
 * followed to its target and the target is changed. write relies on its caller for the resolved
 * path and the old text, normally from resolveSymlinks and read, whereas overwrite resolves the
 * path itself. Both take the mode of the existing target before they replace it.
 */
#include "AgentHooks/SettingsFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileBytes.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvane::settingsFile {

namespace fs = std::filesystem;

namespace {

// Reads errno, so call it directly after the failing system call.
[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// The permission bits of an existing file, or none.
std::optional<mode_t> modeOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mode & 07777;
}

void createFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw std::system_error(error, "Can't create " + folder.string());
    }
}

} // namespace

fs::path resolveSymlinks(const fs::path& path) {
    fs::path current = path;
    for (int step = 0; step < 16; ++step) {
        char target[PATH_MAX];
        ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        // readlink fails on anything but a link, which ends the chain. A path that does not exist
        // therefore returns itself, and a dangling link returns its target, which can then be
        // created. A result that fills the buffer may be cut short and is not followed.
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) {
            return current;
        }
        fs::path destination(std::string(target, static_cast<std::size_t>(length)));
        // A link /a/b/link to ../c becomes /a/b/../c and then /a/c.
        current = destination.is_absolute()
                      ? destination
                      : (current.parent_path() / destination).lexically_normal();
    }
    throw std::runtime_error("Can't read " + path.string() + ": too many links");
}

std::optional<std::string> read(const fs::path& path) {
    FileRead read = readFile(path);
    if (read.bytes || read.failure == FileRead::Failure::missing) {
        return read.bytes;
    }
    if (read.failure == FileRead::Failure::unreadable) {
        throw std::system_error(read.code, std::generic_category(), "Can't read " + path.string());
    }
    throw std::runtime_error("Can't read " + path.string() + ": " + read.reason(maxFileBytes));
}

mode_t newFileMode() {
    // The mask from /proc, which reading leaves alone; umask(2) would have to set it to read it.
    mode_t mask = 022;
    std::istringstream status(readFileBytes("/proc/self/status").value_or(""));
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            try {
                // The value is octal: a mask of 0077 gives 0600. If it cannot be read or parsed,
                // 022 stays and the result is 0644.
                mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (const std::exception&) {
            }
            break;
        }
    }
    return 0644 & ~mask;
}

fs::path backupPath(const fs::path& path) {
    return path.parent_path() / (path.filename().string() + ".quorvane-backup");
}

void write(const std::optional<std::string>& newText, const std::optional<std::string>& oldText,
           const fs::path& path, const fs::path& resolved) {
    fs::path backup = backupPath(path);
    std::error_code ignored;
    // Looks at the backup path without following links, so even a dangling link there counts as a
    // backup. The backup comes first: if it fails, the settings file is still untouched.
    if (oldText && !fs::exists(fs::symlink_status(backup, ignored))) {
        writeFileAtomically(backup, *oldText, 0600);
    }
    if (!newText) {
        // A file that is already gone fails here too.
        if (::unlink(resolved.c_str()) != 0) {
            throwErrno("Can't delete", resolved);
        }
        return;
    }
    mode_t mode = modeOf(resolved).value_or(newFileMode());
    createFolder(resolved.parent_path());
    writeFileAtomically(resolved, *newText, mode);
}

void overwrite(const fs::path& path, std::string_view bytes) {
    fs::path resolved = resolveSymlinks(path);
    createFolder(resolved.parent_path());
    writeFileAtomically(resolved, bytes, modeOf(resolved).value_or(newFileMode()));
}

} // namespace quorvane::settingsFile
