#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace quorvane {

// Compact JSON text (no white space) with every "/" written as "\/"; text that is not valid
// UTF-8 is written with U+FFFD in its place.
std::string compactJsonText(const nlohmann::ordered_json& value);

} // namespace quorvane
