#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane {

// Launching through GIO: desktop entries with their field codes, D-Bus activation, TryExec and
// start-up notification as GIO carries them out, URLs and files with the user's default
// applications. No shell is involved. The launched program gets the signals that the app
// ignores back and the variables set for the application alone as they were before
// (setForApplicationOnly), and leads a session of its own. Each call blocks until the program
// is started (or its activation sent): call it off the main loop. Failures are
// Command::Failure.
struct DesktopLaunch {
    // Launches the desktop entry of an id ("org.gnome.Terminal"), found by GIO in the XDG
    // applications folders, with the URIs.
    static void entry(const std::string& id, const std::vector<std::string>& uris);

    // Launches the desktop entry in `file` with the URIs; `id` names it in messages.
    static void entryFile(const std::filesystem::path& file, const std::string& id,
                          const std::vector<std::string>& uris);

    // Opens the URI with the application that the user's settings choose for its scheme, or
    // for the type of the file that it names; `name` names it in messages.
    static void withDefault(const std::string& uri, const std::string& name);

    // The "file:" URI of an absolute path.
    static std::string fileURI(const std::filesystem::path& path);
};

} // namespace quorvane
