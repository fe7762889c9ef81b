#pragma once

#include <filesystem>
#include <stdexcept>

namespace quorvane {

// Start at login as an XDG autostart entry, quorvane.desktop in $XDG_CONFIG_HOME/autostart. Its
// state is read back from the file each time, never assumed.
class StartAtLogin {
public:
    // Why the entry could not be written or removed, as one sentence.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // `executable` is what the entry starts (the running program's own path by default).
    explicit StartAtLogin(const std::filesystem::path& home,
                          std::filesystem::path executable = runningProgram());

    const std::filesystem::path& entry() const { return entry_; }

    // Whether the entry is there as a regular file and not hidden.
    bool isEnabled() const;

    // Writes the entry (atomically) or removes it; throws Failure.
    void setEnabled(bool enabled) const;

    // The autostart entry's text for `executable`.
    static std::string entryText(const std::filesystem::path& executable);

    static std::filesystem::path runningProgram();

private:
    std::filesystem::path entry_;
    std::filesystem::path executable_;
};

} // namespace quorvane
