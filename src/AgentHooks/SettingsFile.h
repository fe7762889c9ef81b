#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The file operations of the hook settings installer: links followed, modes kept, atomic writes.
namespace quorvane::settingsFile {

// The file that `path` leads to through at most 15 symbolic links (relative ones taken from the
// link's folder); throws "Can't read <path>: too many links" past that.
std::filesystem::path resolveSymlinks(const std::filesystem::path& path);

// The whole file as text, or none when it does not exist. Throws std::system_error when the
// system refuses it, std::runtime_error when it is a folder, no regular file or too large.
std::optional<std::string> read(const std::filesystem::path& path);

// The mode of a new settings file: 0644 narrowed by the process's file mode mask.
mode_t newFileMode();

// Writes `newText` to `resolved` (deletes it when none) after keeping `oldText` as a backup
// beside `path` (a dot and "quorvane-backup" appended to its name), once: an existing backup is
// never replaced. The file keeps its mode; a new one gets newFileMode(). Throws on failure.
void write(const std::optional<std::string>& newText, const std::optional<std::string>& oldText,
           const std::filesystem::path& path, const std::filesystem::path& resolved);

// The backup path of a settings file.
std::filesystem::path backupPath(const std::filesystem::path& path);

// Replaces the file that `path` leads to with `bytes`, keeping its mode, without a backup.
void overwrite(const std::filesystem::path& path, std::string_view bytes);

} // namespace quorvane::settingsFile
