#pragma once

#include "Desktop/AppRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// One process of the hook helper's ancestry, as far as it could be read.
struct Ancestor {
    std::int32_t pid = 0;
    std::optional<std::string> path; // the executable
    // The desktop application whose process this is, when it is one with an id.
    std::optional<AppRef> app;
    std::optional<double> started; // seconds since 1970

    bool operator==(const Ancestor&) const = default;
};

// What /proc and the desktop entries tell of a process; fields that cannot be read stay
// empty.
Ancestor ancestorForPid(std::int32_t pid, const DesktopApps& apps);

} // namespace quorvane
