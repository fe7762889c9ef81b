/*
 * Finds an application's name by id, first among the installed entries and then, asking process by
 * process, among running applications. An empty name is replaced by the id, so a result has text
 * to show.
 */
#include "Desktop/AppRef.h"

#include "Platform/ProcessStatus.h"

namespace quorvane {

std::optional<AppRef> appNameForBundleID(const std::string& bundleID, const DesktopApps& apps) {
    if (bundleID.empty()) {
        return std::nullopt;
    }
    for (const auto& entry : apps.entries()) {
        if (entry.id == bundleID) {
            return AppRef{bundleID, entry.name.empty() ? bundleID : entry.name};
        }
    }
    for (std::int32_t pid : allProcessIds()) {
        if (auto app = apps.application(pid); app && app->id == bundleID) {
            return AppRef{bundleID, app->name.empty() ? bundleID : app->name};
        }
    }
    return std::nullopt;
}

} // namespace quorvane
