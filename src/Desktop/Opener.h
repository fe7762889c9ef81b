#pragma once

#include "Async/Asio.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane {

// Opens applications, URLs and files through the desktop's own openers, run as commands:
// `gtk-launch ID [ARGUMENTS]` for an application (launched, or brought to the front when it
// runs), `xdg-open TARGET` for a URL or a path. Neither reads "--", so an operand that could
// pass for an option is refused and a path is made absolute. Failures are Command::Failure.
class Opener {
public:
    static constexpr std::chrono::seconds timeout{5};

    Opener();
    // Other opener programs (a name on the search path or a path); for tests.
    Opener(std::string applicationLauncher, std::string urlOpener);

    // The opener of the system.
    static const Opener& standard();

    Awaitable<void> launch(std::string applicationId, std::vector<std::string> arguments) const;

    // Opens a URL with a scheme ("https://…", "mailto:…").
    Awaitable<void> openURL(std::string url) const;

    // Opens a file or folder with its default application.
    Awaitable<void> openPath(std::filesystem::path path) const;

private:
    Awaitable<void> run(std::string executable, std::vector<std::string> arguments) const;

    std::string applicationLauncher_;
    std::string urlOpener_;
};

} // namespace quorvane
