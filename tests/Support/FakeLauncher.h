#pragma once

// Desktop entries for tests, launched for real through GIO by the opener that this hands out:
// each entry's program appends a line per launch to a file, so that tests see what was
// launched and with what.
#include "Desktop/Opener.h"
#include "Support/Eventually.h"
#include "Support/FileText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvane::testing {

class FakeLauncher {
public:
    // The id of the entry that opens every URL and path.
    static constexpr const char* handler = "org.test.Opener";

    // Entries for `ids` (and the handler) in `folder`/applications.
    explicit FakeLauncher(const std::filesystem::path& folder,
                          const std::vector<std::string>& ids = {})
        : applications_(folder / "applications"), program_(folder / "fake-launched"),
          log_(folder / "launched.txt") {
        std::filesystem::create_directories(applications_);
        std::ofstream(program_) << "#!/bin/sh\necho \"$*\" >> '" << log_.string() << "'\n";
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
        entry(handler);
        for (const auto& id : ids) {
            entry(id);
        }
    }
    // Waits until every launched program has written its line, so that none writes into a
    // folder that the test is removing.
    ~FakeLauncher() {
        eventually([&] { return !running(); });
    }
    FakeLauncher(const FakeLauncher&) = delete;
    FakeLauncher& operator=(const FakeLauncher&) = delete;

    // Adds the entry `id` named `name` (the id when empty), whose program gets the id and then
    // `fields` as GIO expands them; `extra` lines are added to the entry.
    void entry(const std::string& id, const std::string& name = "",
               const std::string& fields = "%U", const std::string& extra = "") const {
        std::ofstream(applications_ / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << (name.empty() ? id : name)
            << "\nExec=\"" << program_.string() << "\" " << id << " " << fields << "\n"
            << extra;
    }

    const std::filesystem::path& applications() const { return applications_; }

    // An opener that launches these entries and opens URLs and paths with the handler.
    Opener opener() const { return Opener({.folders = {applications_}, .handler = handler}); }

    // One line per launch: the id and the arguments, joined by blanks. Waits (up to five
    // seconds) until there are at least `count` lines: a launched program writes on its own.
    std::string launched(std::size_t count = 0) const {
        std::string text;
        eventually([&] {
            text = fileText(log_);
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count;
        });
        return text;
    }

private:
    // Whether a launched program still runs (GIO returns once it started).
    bool running() const {
        std::error_code error;
        for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
            if (fileText(process.path() / "cmdline").find(program_.string()) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::filesystem::path applications_;
    std::filesystem::path program_;
    std::filesystem::path log_;
};

} // namespace quorvane::testing
