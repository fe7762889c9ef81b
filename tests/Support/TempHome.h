#pragma once

// A temporary folder that is $HOME for the life of the fixture, removed afterwards. The XDG
// data and configuration folders are unset meanwhile, so that they lie inside it as well.
#include "Support/ScopedVariable.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace quorvane::testing {

class TempHome {
public:
    TempHome() = default;
    ~TempHome() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    static std::filesystem::path madeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        return made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
    }

    std::filesystem::path path_ = madeFolder();
    ScopedVariable home_{"HOME", path_.string()};
    ScopedVariable dataHome_{"XDG_DATA_HOME", std::nullopt};
    ScopedVariable configHome_{"XDG_CONFIG_HOME", std::nullopt};
};

} // namespace quorvane::testing
