#pragma once

#include <optional>
#include <string>

namespace quorvane {

// The path unchanged when it begins with "/" and names an existing directory (a link to one
// counts); none otherwise. No tilde expansion, trimming or normalisation.
std::optional<std::string> localFolder(const std::optional<std::string>& path);

} // namespace quorvane
