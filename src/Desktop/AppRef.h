#pragma once

#include "Platform/DesktopApps.h"

#include <optional>
#include <string>

namespace quorvane {

// An application: its bundle id (here its desktop-entry id, "org.gnome.Terminal") and its
// display name.
struct AppRef {
    std::string bundleID;
    std::string name;

    bool operator==(const AppRef&) const = default;
};

// The application of a bundle id: the installed entry's name, else a running application's
// (the id again when it has no entry); none when neither exists.
std::optional<AppRef> appNameForBundleID(const std::string& bundleID, const DesktopApps& apps);

} // namespace quorvane
