#include "Platform/DesktopEntry.h"

#include "Platform/FileBytes.h"
#include "Platform/Paths.h"
#include "Platform/ProcessStatus.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

namespace quorvane {

namespace {

constexpr std::size_t maxEntryBytes = 1 << 20;

std::string trimmed(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) {
        return "";
    }
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// The program of an Exec value: its first word, which may be double-quoted.
std::string execProgram(const std::string& exec) {
    std::string word;
    std::size_t at = 0;
    while (at < exec.size() && exec[at] == ' ') {
        ++at;
    }
    if (at < exec.size() && exec[at] == '"') {
        for (++at; at < exec.size() && exec[at] != '"'; ++at) {
            if (exec[at] == '\\' && at + 1 < exec.size()) {
                ++at;
            }
            word.push_back(exec[at]);
        }
        return word;
    }
    std::size_t end = exec.find(' ', at);
    return exec.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<std::string> splitPaths(const char* text) {
    std::vector<std::string> pieces;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, ':')) {
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
    }
    return pieces;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const std::string& id, const std::string& text) {
    DesktopEntry entry;
    entry.id = id;
    std::istringstream lines(text);
    std::string line;
    bool inMainGroup = false;
    std::string type, exec, tryExec;
    bool noDisplay = false, terminal = false;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) {
            continue;
        }
        std::string key = trimmed(line.substr(0, equals));
        std::string value = trimmed(line.substr(equals + 1));
        if (key == "Type") {
            type = value;
        } else if (key == "Name") {
            entry.name = value;
        } else if (key == "Exec") {
            exec = value;
        } else if (key == "TryExec") {
            tryExec = value;
        } else if (key == "NoDisplay") {
            noDisplay = value == "true";
        } else if (key == "Hidden") {
            entry.hidden = value == "true";
        } else if (key == "Terminal") {
            terminal = value == "true";
        }
    }
    if (type != "Application") {
        return std::nullopt;
    }
    entry.exec = execProgram(exec);
    for (const std::string& program : {entry.exec, tryExec}) {
        std::string name = fileName(program);
        if (!name.empty() &&
            std::find(entry.programs.begin(), entry.programs.end(), name) == entry.programs.end()) {
            entry.programs.push_back(name);
        }
    }
    entry.shown = !noDisplay && !terminal;
    if (entry.name.empty()) {
        entry.name = id;
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const std::filesystem::path& file,
                                               const std::string& id) {
    // The path may come from another process's environment: only a regular file of a
    // sensible size is read (not a device or a pipe that never ends).
    auto text = readFileBytes(file, maxEntryBytes);
    if (!text) {
        return std::nullopt;
    }
    return parse(id, *text);
}

std::string DesktopEntry::idOf(const std::filesystem::path& file,
                               const std::vector<std::filesystem::path>& folders) {
    std::string path = file.lexically_normal().string();
    std::string id = fileName(path);
    for (const auto& folder : folders) {
        std::string prefix = folder.lexically_normal().string();
        if (!prefix.ends_with('/')) {
            prefix.push_back('/');
        }
        if (path.starts_with(prefix)) {
            id = path.substr(prefix.size());
            std::replace(id.begin(), id.end(), '/', '-');
            break;
        }
    }
    const std::string suffix = ".desktop";
    if (id.size() > suffix.size() && id.ends_with(suffix)) {
        id.resize(id.size() - suffix.size());
    }
    return id;
}

std::vector<std::filesystem::path> applicationFolders() {
    std::vector<std::filesystem::path> folders;
    folders.push_back(paths::dataHome() / "applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::vector<std::string> dirs = splitPaths(
        dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share");
    for (const auto& dir : dirs) {
        if (dir.front() == '/') {
            folders.push_back(std::filesystem::path(dir) / "applications");
        }
    }
    return folders;
}

std::vector<DesktopEntry> readDesktopEntries(const std::vector<std::filesystem::path>& folders) {
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const auto& folder : folders) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(folder, error), end;
        for (; !error && walk != end; walk.increment(error)) {
            const auto& file = walk->path();
            if (file.extension() != ".desktop" || !walk->is_regular_file(error)) {
                continue;
            }
            std::string id = DesktopEntry::idOf(file, {folder});
            if (!seen.insert(id).second) {
                continue;
            }
            auto entry = DesktopEntry::read(file, id);
            if (entry && !entry->hidden) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    return entries;
}

} // namespace quorvane
