#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The environment of a child ("NAME=value" entries): `base` (entries of the same form) without
// TMUX and TMUX_PANE, PATH set to the search path joined with ":", then `added`, each entry
// replacing one of the same name (PATH included).
std::vector<std::string> childEnvironment(const std::vector<std::string>& base,
                                          const std::vector<std::string>& searchPath,
                                          const std::map<std::string, std::string>& added);

// Sets the variable `name` to `value` for the application alone: its children get the variable
// as it was before (unset when it was). Call it while the application runs one thread.
void setForApplicationOnly(const std::string& name, const std::string& value);

// The variables set by setForApplicationOnly, each with its value from before (none: unset).
const std::map<std::string, std::optional<std::string>, std::less<>>&
variablesSetForApplicationOnly();

// The environment that the application's children start from: its own, with the variables set
// by setForApplicationOnly as they were before.
std::vector<std::string> applicationEnvironment();

// Pointers to `entries`, ended by a null one, as a program's arguments or environment are given.
std::vector<char*> nullTerminated(const std::vector<std::string>& entries);

} // namespace quorvane
