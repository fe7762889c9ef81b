#include "Platform/UserDefaults.h"

#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>

namespace quorvane {

namespace {

// Renames a file that could not be read to "<file>.unreadable" (or "-2", "-3" … when that is
// taken), so that the next save does not replace what the user may still want to mend.
void moveAside(const std::filesystem::path& file) {
    auto base = file.string() + ".unreadable";
    for (int attempt = 1; attempt <= 100; ++attempt) {
        auto aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            Log("app").error("Moved the unreadable %{public}s aside to %{public}s", file, aside);
            return;
        }
        if (errno != EEXIST) {
            return;
        }
    }
}

} // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    reload();
}

void UserDefaults::reload() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        unreadable_ = false;
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    unreadable_ = !parsed.is_object();
    if (parsed.is_object()) {
        values_ = std::move(parsed);
    } else {
        Log("app").error("Can't read %{public}s: it is not a JSON object", file_);
    }
}

UserDefaults UserDefaults::standard() {
    return UserDefaults(paths::applicationSupport() / "defaults.json");
}

std::optional<nlohmann::json> UserDefaults::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto v = value(key);
    if (v && v->is_string()) {
        return v->get<std::string>();
    }
    return std::nullopt;
}

bool UserDefaults::flag(const std::string& key) const {
    auto v = value(key);
    return v && v->is_boolean() && v->get<bool>();
}

void UserDefaults::set(const std::string& key, nlohmann::json value) {
    reload();
    values_[key] = std::move(value);
    save();
}

void UserDefaults::remove(const std::string& key) {
    reload();
    if (values_.erase(key) > 0) {
        save();
    }
}

void UserDefaults::save() {
    if (unreadable_) {
        moveAside(file_);
        unreadable_ = false;
    }
    writeFileAtomically(
        file_, values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", 0600);
}

} // namespace quorvane
