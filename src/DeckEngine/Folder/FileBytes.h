#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The whole content of the regular file (links followed) at `file`, or none when it can't be
// opened or read, or is not a regular file (a folder, a named pipe).
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

// The names of the entries of `folder`, hidden ones too, without "." and ".."; empty when it
// can't be listed.
std::vector<std::string> listFolder(const std::filesystem::path& folder);

} // namespace quorvane
