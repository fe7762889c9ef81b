#pragma once

// A stand-in for the desktop's application launcher: a script that appends its arguments, one
// line per run, to a file, so that tests see which application was brought to the front.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvane::testing {

class FakeLauncher {
public:
    explicit FakeLauncher(const std::filesystem::path& folder)
        : script_(folder / "fake-launch"), log_(folder / "launched.txt") {
        std::ofstream(script_) << "#!/bin/sh\necho \"$*\" >> '" << log_.string() << "'\n";
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    }

    const std::filesystem::path& script() const { return script_; }

    // One line per run: the arguments joined by blanks.
    std::string launched() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path script_;
    std::filesystem::path log_;
};

} // namespace quorvane::testing
