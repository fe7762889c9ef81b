#pragma once

#include <map>
#include <string>
#include <vector>

namespace quorvane {

// The environment of a child ("NAME=value" entries): `base` (entries of the same form) without
// TMUX and TMUX_PANE, PATH set to the search path joined with ":", then `added`, each entry
// replacing one of the same name (PATH included).
std::vector<std::string> childEnvironment(const char* const* base,
                                          const std::vector<std::string>& searchPath,
                                          const std::map<std::string, std::string>& added);

// The application's own environment.
const char* const* applicationEnvironment();

} // namespace quorvane
