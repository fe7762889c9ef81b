#pragma once

#include "AgentStatus/Manifest.h"

namespace quorvane {

// Checks a read manifest against the format's rules and limits: rule and gate counts,
// nesting, matcher sizes, regions and patterns. Throws AgentRuleError with the first problem.
void validateManifest(const Manifest& manifest);

} // namespace quorvane
