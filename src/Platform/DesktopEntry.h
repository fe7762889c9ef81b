#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// One application's desktop entry (a ".desktop" file of an XDG applications folder).
struct DesktopEntry {
    std::string id;   // "org.gnome.Terminal": the file's path below the folder, "/" as "-"
    std::string name; // the unlocalised Name
    // The file names of the programs it starts (Exec's program and TryExec).
    std::vector<std::string> programs;
    // Exec's program as written: a path or a name on the search path.
    std::string exec;
    bool shown = true;   // false for NoDisplay and for entries that open in a terminal
    bool hidden = false; // Hidden: the entry counts as deleted

    bool operator==(const DesktopEntry&) const = default;

    // The entry of a file's text, or none unless its [Desktop Entry] group is an
    // application's.
    static std::optional<DesktopEntry> parse(const std::string& id, const std::string& text);

    // The entry of a file, or none.
    static std::optional<DesktopEntry> read(const std::filesystem::path& file,
                                            const std::string& id);

    // The id of an entry file: its path below an applications folder with "/" as "-", else
    // its file name, without ".desktop".
    static std::string idOf(const std::filesystem::path& file,
                            const std::vector<std::filesystem::path>& folders);
};

// The applications folders, most important first: $XDG_DATA_HOME (or ~/.local/share) and
// each of $XDG_DATA_DIRS (or /usr/local/share and /usr/share), each with "applications".
std::vector<std::filesystem::path> applicationFolders();

// Every visible application entry of the folders; of entries with the same id, the one in the
// earliest folder wins (a hidden one removes the id).
std::vector<DesktopEntry> readDesktopEntries(const std::vector<std::filesystem::path>& folders);

} // namespace quorvane
