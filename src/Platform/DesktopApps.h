#pragma once

#include "Platform/DesktopEntry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// A running desktop application: its main process and its desktop entry's id and name.
struct DesktopApp {
    std::int32_t pid = 0;
    std::string id; // "org.gnome.Terminal"; empty when unknown
    std::string name;

    bool operator==(const DesktopApp&) const = default;
};

// Tells which processes are desktop applications, from what /proc shows of them:
// 1. the GIO_LAUNCHED_DESKTOP_FILE of its environment, when GIO_LAUNCHED_DESKTOP_FILE_PID
//    names the process itself (children inherit both);
// 2. its cgroup, when it is an application unit ("app-gnome-org.gnome.Terminal-1234.scope")
//    that the parent is not in;
// 3. its executable or first argument, matched to a shown entry's Exec or TryExec, when the
//    parent runs another executable.
// Nothing is kept between lookups but the entries read at construction.
class DesktopApps {
public:
    // Reads the entries of `folders` (the XDG applications folders by default).
    DesktopApps();
    explicit DesktopApps(std::vector<std::filesystem::path> folders);

    std::optional<DesktopApp> application(std::int32_t pid) const;

    const std::vector<DesktopEntry>& entries() const { return entries_; }

    // The application id of a cgroup path's last unit, when it is an application's
    // (app[-<launcher>]-<id>-<n>.scope, app[-<launcher>]-<id>[@<n>].service); none otherwise.
    static std::optional<std::string> applicationIdOfCgroup(const std::string& cgroupPath);

private:
    const DesktopEntry* entry(const std::string& id) const;

    std::vector<std::filesystem::path> folders_;
    std::vector<DesktopEntry> entries_;
};

} // namespace quorvane
