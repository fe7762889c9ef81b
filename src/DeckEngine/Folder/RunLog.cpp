#include "DeckEngine/Folder/RunLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t wrote = ::write(descriptor, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// The whole file from its start, or none when a read fails.
std::optional<std::string> readAll(int descriptor) {
    std::string bytes;
    char buffer[65536];
    off_t offset = 0;
    while (true) {
        ssize_t got = ::pread(descriptor, buffer, sizeof buffer, offset);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

// Cuts the file to its last `keep` bytes, from just after their first line break.
void cut(int descriptor, std::size_t keep) {
    std::string kept;
    if (auto bytes = readAll(descriptor)) {
        kept = bytes->size() > keep ? bytes->substr(bytes->size() - keep) : std::move(*bytes);
        if (auto lineBreak = kept.find('\n'); lineBreak != std::string::npos) {
            kept.erase(0, lineBreak + 1);
        }
    }
    if (::ftruncate(descriptor, 0) == 0) {
        writeAll(descriptor, kept);
    }
}

} // namespace

std::string RunLog::timeText(std::chrono::system_clock::time_point at) {
    std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

void RunLog::append(std::string_view text, std::chrono::system_clock::time_point at) const {
    std::string entry = timeText(at) + " " + std::string(text);
    if (!entry.ends_with('\n')) {
        entry += '\n';
    }
    int descriptor = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (descriptor < 0 && errno == ENOENT) {
        // A new file gets exactly 0600, whatever the process's file mode mask.
        descriptor = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            ::fchmod(descriptor, 0600);
        } else if (errno == EEXIST) {
            descriptor = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        }
    }
    if (descriptor < 0) {
        return;
    }
    off_t size = ::lseek(descriptor, 0, SEEK_END);
    if (size >= 0 && static_cast<std::size_t>(size) > limit) {
        cut(descriptor, limit / 2);
    }
    writeAll(descriptor, entry);
    ::close(descriptor);
}

} // namespace quorvane
