/*
 * Replaces a file's content so that a reader of the target's path finds either the old bytes or
 * the new, not a part. The bytes go to a temporary in the target's own folder, are flushed, and
 * the temporary is then renamed over the target; a failure up to and including the rename removes
 * it and throws AtomicWriteError with the step and errno. Temporaries left by an interrupted write
 * are recognised by the same name pattern and deleted separately.
 */
#include "Platform/AtomicFile.h"

#include "Platform/Uuid.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Whether `text` reads as a UUID: 8-4-4-4-12 hexadecimal digits.
bool isUuidText(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The hyphens follow groups of 8, 4, 4 and 4 digits: 8, then 8+1+4 = 13, 18 and 23; twelve
        // digits fill up the 36.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Flushes the folder's entries to disk, so that a rename in it lasts. Best effort: the file is
// already in place when this runs.
void syncFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string AtomicWriteError::reason() const {
    return std::strerror(code_);
}

std::string writeFailure(const std::exception& error) {
    if (const auto* write = dynamic_cast<const AtomicWriteError*>(&error)) {
        return write->reason();
    }
    return error.what();
}

std::size_t removeLeftoverTemporaries(const std::filesystem::path& target) {
    // Must match the names temporaryPathBeside builds. A write still under way has such a name
    // too, so run this only while nobody writes the target.
    std::string prefix = "." + target.filename().string() + ".";
    std::filesystem::path folder = target.parent_path();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    if (error) {
        return 0;
    }
    std::size_t removed = 0;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        // For "a.json", ".a.json." plus a UUID passes and ".a.json.bak" doesn't. The prefix test
        // comes first because substr throws when the name is shorter than the prefix.
        if (!name.starts_with(prefix) ||
            !isUuidText(std::string_view(name).substr(prefix.size()))) {
            continue;
        }
        std::error_code ignored;
        // is_regular_file follows links, hence the separate symlink test. An entry that can't be
        // removed is skipped and not counted.
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored) &&
            std::filesystem::remove(entry.path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

std::optional<std::filesystem::path> moveUnreadableAside(const std::filesystem::path& file) {
    auto base = file.string() + ".unreadable";
    for (int attempt = 1; attempt <= 100; ++attempt) {
        auto aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // RENAME_NOREPLACE tests and renames in one step, so an earlier set-aside file isn't
        // overwritten. Taken names lead on to ".unreadable-2" and so forth up to "-100"; any other
        // error ends the search.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return aside;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::filesystem::path temporaryPathBeside(const std::filesystem::path& target,
                                          const std::string& uuid) {
    // Appended piece by piece: g++ 12 at -O3 takes a chain of string + for overlapping copies.
    std::string name = target.filename().string();
    std::string temporary;
    temporary.reserve(name.size() + uuid.size() + 2);
    temporary += '.';
    temporary += name;
    temporary += '.';
    temporary += uuid;
    return target.parent_path() / temporary;
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    using Step = AtomicWriteError::Step;
    auto temporary = temporaryPathBeside(target, makeUuid());
    // O_EXCL refuses a name that already exists, so the cleanup below deletes only a file this
    // call made.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        int code = errno;
        throw AtomicWriteError(Step::create, code,
                               "Can't create a temporary file beside " + target.string() + ": " +
                                   std::strerror(code));
    }
    // For failures while fd is still open. The code arrives as an argument, read from errno before
    // close and unlink can change it.
    auto fail = [&](Step step, int code, const std::string& what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw AtomicWriteError(step, code, what + target.string() + ": " + std::strerror(code));
    };
    // The mode given to open is reduced by the umask; the file gets exactly `mode`.
    if (::fchmod(fd, mode) != 0) {
        fail(Step::write, errno, "Can't write ");
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked: of 10, a return of 4 leaves 6 for the next round.
    // Empty input skips the loop and produces an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(Step::write, errno, "Can't write ");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that the target's name doesn't come to stand for data not yet
    // on disk.
    if (::fsync(fd) != 0) {
        fail(Step::write, errno, "Can't write ");
    }
    // Doesn't go through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        throw AtomicWriteError(Step::write, code,
                               "Can't write " + target.string() + ": " + std::strerror(code));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        throw AtomicWriteError(Step::rename, code,
                               "Can't replace " + target.string() + ": " + std::strerror(code));
    }
    syncFolder(target.parent_path());
}

} // namespace quorvane
