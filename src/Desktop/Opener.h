#pragma once

#include "Async/Asio.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// Opens applications, URLs and files through the desktop (DesktopLaunch, over GIO): a desktop
// entry launched by its id, with files or folders; a URL or a path with its default
// application. Only what is asked is launched: an application that runs gets no second
// instance from here unless its entry makes one. An id or a URL that could pass for an option
// is refused, and a path is made absolute. Failures are Command::Failure.
class Opener {
public:
    // Where applications are found when not by GIO's own lookups (tests hand in theirs).
    struct Applications {
        // The folders whose desktop entries are launched, most important first, with the ids
        // that DesktopEntry::idOf gives.
        std::vector<std::filesystem::path> folders;
        // The id of the entry (in those folders) that opens every URL and path.
        std::string handler;
    };

    // GIO's lookups: the XDG applications folders and the user's default applications.
    Opener() = default;
    explicit Opener(Applications applications);

    // The opener of the system.
    static const Opener& standard();

    // Launches the desktop entry of `applicationId`, with the files or folders.
    Awaitable<void> launch(std::string applicationId) const;
    Awaitable<void> launch(std::string applicationId,
                           std::vector<std::filesystem::path> files) const;

    // Opens a URL with a scheme ("https://…", "mailto:…").
    Awaitable<void> openURL(std::string url) const;

    // Opens a file or folder with its default application.
    Awaitable<void> openPath(std::filesystem::path path) const;

private:
    Awaitable<void> openWithDefault(std::string uri, std::string name) const;

    std::optional<Applications> applications_;
};

} // namespace quorvane
