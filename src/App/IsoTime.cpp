/*
 * Formats a time point as UTC text.
 */
#include "App/IsoTime.h"

#include <ctime>

namespace quorvane {

std::string isoTime(std::chrono::system_clock::time_point time) {
    // Floors, so half a second before 1970 gives 23:59:59 and not 00:00:00.
    std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace quorvane
