#pragma once

#include "AgentStatus/Manifest.h"

#include <string_view>

namespace quorvane {

// Parses TOML text and reads it as a manifest: unknown keys and values of the wrong type are
// refused. Throws AgentRuleError with the first problem.
Manifest readManifest(std::string_view toml);

} // namespace quorvane
