#pragma once

#include <filesystem>
#include <string>

namespace quorvane::paths {

// The user's home folder: $HOME when set and not empty, else the account record's.
std::filesystem::path home();

// The user's data and configuration folders of the XDG base directories: $XDG_DATA_HOME and
// $XDG_CONFIG_HOME when they are absolute paths, else ~/.local/share and ~/.config of `home`.
std::filesystem::path dataHome(const std::filesystem::path& home = paths::home());
std::filesystem::path configHome(const std::filesystem::path& home = paths::home());

// The app's own folder, dataHome()/quorvane; nothing is made.
std::filesystem::path applicationSupportPath(const std::filesystem::path& home = paths::home());

// The app's own folder, made with mode 0700 (and missing parents with 0700) when it is not
// there (in ApplicationSupport.cpp). An earlier build's folder (earlierApplicationSupport()) is
// moved there first, once, while the folder does not exist yet, so that paired phones stay paired.
std::filesystem::path applicationSupport();

// Where earlier builds kept the app's folder: ~/Library/Application Support/Quorvane.
std::filesystem::path earlierApplicationSupport(const std::filesystem::path& home = paths::home());

// configHome()/quorvane, the deck folder (not created here).
std::filesystem::path deckFolder();

// The path with the home folder written as "~" when it lies inside it ("~/rest"); any other
// path unchanged.
std::string tildePath(const std::filesystem::path& path);

} // namespace quorvane::paths
