#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// A leading "~" becomes the user's home folder and "~name" that user's home folder; anything
// else, and "~name" of an unknown user, is returned unchanged.
std::string expandTilde(const std::string& path);

// The program that an executable names: a name with "/" is a path (tilde expanded, and counted
// from `folder` when relative and a folder is given), used without checking; a bare name is the
// first executable file of that name in a directory of `searchPath`. None when a bare name is
// found nowhere.
std::optional<std::filesystem::path>
resolveExecutable(const std::string& executable, const std::optional<std::filesystem::path>& folder,
                  const std::vector<std::string>& searchPath);

} // namespace quorvane
