#pragma once

#include <string>
#include <string_view>

namespace quorvane::text {

// Appends the bytes as a JSON string literal, quotes included: quote, backslash and control
// characters escaped, every other byte as it is.
void appendJsonString(std::string& out, std::string_view text);

} // namespace quorvane::text
