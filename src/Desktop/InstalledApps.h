#pragma once

#include "Platform/DesktopApps.h"

#include <memory>

namespace quorvane {

// The desktop's applications, read once and shared by every lookup: read again only when the
// applications folders are other ones (XDG_DATA_HOME, XDG_DATA_DIRS) or when one of them, or a
// folder below one, changed since (an entry added, removed or renamed).
struct InstalledApps {
    static std::shared_ptr<const DesktopApps> current();
};

} // namespace quorvane
