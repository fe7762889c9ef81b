/*
 * Finds the desktop session record that refers to a given command-line session. It first walks the
 * folder tree to collect candidates by name and size, then sorts them and parses one after another
 * until an id matches. Sorting makes the choice repeatable, since directory order is unspecified.
 */
#include "Desktop/DesktopSession.h"

#include "Platform/FileBytes.h"
#include "Platform/Paths.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace quorvane {

namespace {

// Larger files are not session records.
constexpr std::size_t maxRecordSize = 16 * 1024 * 1024;

std::optional<std::string> cliSessionIdOf(const std::filesystem::path& file) {
    auto text = readFileBytes(file, maxRecordSize);
    if (!text) {
        return std::nullopt;
    }
    // Malformed JSON gives a discarded value instead of an exception, so one bad file doesn't end
    // the search.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    auto member = json.find("cliSessionId");
    if (member == json.end() || !member->is_string()) {
        return std::nullopt;
    }
    return member->get<std::string>();
}

} // namespace

std::filesystem::path desktopSessionsFolder() {
    return paths::configHome() / "Claude" / "claude-code-sessions";
}

std::optional<std::string> desktopSessionID(const std::string& sessionID) {
    return desktopSessionID(sessionID, desktopSessionsFolder());
}

std::optional<std::string> desktopSessionID(const std::string& sessionID,
                                            const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    std::filesystem::recursive_directory_iterator walk(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    // A missing folder sets `error` and skips the loop. An error in mid-walk ends it, but the
    // files already found are still searched.
    for (auto end = std::filesystem::recursive_directory_iterator(); !error && walk != end;
         walk.increment(error)) {
        const auto& path = walk->path();
        std::string name = path.filename().string();
        std::error_code ignored;
        // The name is tested first, so only likely files are examined further. If the size can't
        // be read, file_size returns the largest value and the file is left out.
        if (name.starts_with("local_") && path.extension() == ".json" &&
            walk->is_regular_file(ignored) && walk->file_size(ignored) <= maxRecordSize) {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // An empty optional equals no string, so unreadable records never match, even for an empty
        // `sessionID`.
        if (cliSessionIdOf(file) == sessionID) {
            return file.stem().string();
        }
    }
    return std::nullopt;
}

} // namespace quorvane
