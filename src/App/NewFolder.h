#pragma once

#include <optional>
#include <string>

namespace quorvane {

class Value;

// The folder of a tool's "new" action: none for null, a list, an object or an empty text; else
// the argument's display text.
std::optional<std::string> newFolderArgument(const Value& argument);

} // namespace quorvane
