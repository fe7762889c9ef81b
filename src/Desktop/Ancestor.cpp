/*
 * Gathers the path, application and start time of one process, each read on its own so that one
 * missing leaves the others; a pid of 0 or less is returned with nothing looked up.
 */
#include "Desktop/Ancestor.h"

#include "Desktop/ProcessStartTime.h"
#include "Platform/ProcessStatus.h"

namespace quorvane {

Ancestor ancestorForPid(std::int32_t pid, const DesktopApps& apps) {
    Ancestor ancestor;
    ancestor.pid = pid;
    if (pid <= 0) {
        return ancestor;
    }
    ancestor.path = executablePath(pid);
    if (auto app = apps.application(pid); app && !app->id.empty()) {
        ancestor.app = AppRef{app->id, app->name.empty() ? app->id : app->name};
    }
    ancestor.started = processStartTime(pid);
    return ancestor;
}

} // namespace quorvane
