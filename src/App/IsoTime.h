#pragma once

#include <chrono>
#include <string>

namespace quorvane {

// The time in ISO 8601 form in UTC without fractional seconds: "2025-03-01T09:30:05Z".
std::string isoTime(std::chrono::system_clock::time_point time);

} // namespace quorvane
