#include "Platform/UserDefaults.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileBytes.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace quorvane {

namespace {

void setAside(const std::filesystem::path& file) {
    if (auto aside = moveUnreadableAside(file)) {
        Log("app").error("Moved the unreadable %{public}s aside to %{public}s", file, *aside);
    }
}

} // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    removeLeftoverTemporaries(file_);
    reload();
}

void UserDefaults::reload() {
    FileRead read = readFile(file_);
    if (!read.bytes) {
        // A file that is there but can't be read (a named pipe, a link to a device) is set
        // aside at the next write, as one that holds no JSON object.
        unreadable_ = read.failure != FileRead::Failure::missing;
        if (unreadable_) {
            Log("app").error("Can't read %{public}s: %{public}s", file_, read.reason(maxFileBytes));
        }
        return;
    }
    auto parsed = nlohmann::json::parse(*read.bytes, nullptr, false);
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
        setAside(file_);
        unreadable_ = false;
    }
    writeFileAtomically(
        file_, values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", 0600);
}

} // namespace quorvane
