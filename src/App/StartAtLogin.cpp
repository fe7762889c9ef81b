/*
 * Turns start at login on and off by writing or deleting one desktop entry, and tells whether it
 * is on by reading that entry again. The constructor fixes the entry's path and the program to
 * start; no on/off state is kept, so an edit made by another program shows at the next
 * isEnabled(). Errors while writing or removing reach the caller as Failure.
 */
#include "App/StartAtLogin.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileBytes.h"
#include "Platform/Paths.h"

#include <sstream>
#include <system_error>

namespace quorvane {

namespace {

// The Exec value: the path quoted as one argument, then written as a desktop-entry string.
std::string execValue(const std::string& path) {
    // Two layers of escaping, which a reader undoes in reverse: the argument's quoting first, then
    // the string escapes over its result. The path /opt/a$b becomes "/opt/a\$b" and then
    // "/opt/a\\$b"; with the passes swapped, the quoting's own backslashes would stay single.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            // A single % would start a field code in Exec.
            value += "%%";
        } else if (c == '\n') {
            value += "\\n";
        } else {
            value += c;
        }
    }
    return value;
}

} // namespace

StartAtLogin::StartAtLogin(const std::filesystem::path& home, std::filesystem::path executable)
    : entry_(paths::configHome(home) / "autostart" / "quorvane.desktop"),
      executable_(std::move(executable)) {}

std::filesystem::path StartAtLogin::runningProgram() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable link the bare name is left, to be looked up in PATH.
    return error ? std::filesystem::path("quorvane") : path;
}

std::string StartAtLogin::entryText(const std::filesystem::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorvane\n"
           "Comment=Keys on your phone for your coding agents\n"
           "Exec=" +
           execValue(executable.string()) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool StartAtLogin::isEnabled() const {
    auto text = readFileBytes(entry_);
    if (!text) {
        return false;
    }
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") {
            return false;
        }
    }
    return true;
}

void StartAtLogin::setEnabled(bool enabled) const {
    std::error_code error;
    if (!enabled) {
        // remove() returns false without an error when there is no entry, so turning it off twice
        // is no failure.
        if (!std::filesystem::remove(entry_, error) && error) {
            throw Failure("Can't remove " + paths::tildePath(entry_) + ": " + error.message() +
                          ".");
        }
        return;
    }
    std::filesystem::create_directories(entry_.parent_path(), error);
    if (error) {
        throw Failure("Can't create " + paths::tildePath(entry_.parent_path()) + ": " +
                      error.message() + ".");
    }
    try {
        writeFileAtomically(entry_, entryText(executable_), 0644);
    } catch (const AtomicWriteError& failure) {
        throw Failure(failure.what());
    }
}

} // namespace quorvane
