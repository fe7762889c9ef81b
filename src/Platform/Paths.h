#pragma once

#include <filesystem>
#include <string>

namespace quorvane::paths {

// The user's home folder: $HOME when set and not empty, else the account record's.
std::filesystem::path home();

// ~/Library/Application Support/Quorvane, created with mode 0700 when missing.
std::filesystem::path applicationSupport();

// ~/.config/quorvane, the deck folder (not created here).
std::filesystem::path deckFolder();

// The path with the home folder written as "~" when it lies inside it ("~/rest"); any other
// path unchanged.
std::string tildePath(const std::filesystem::path& path);

} // namespace quorvane::paths
