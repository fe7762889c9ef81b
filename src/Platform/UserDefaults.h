#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quorvane {

// The user defaults: one JSON object in `defaults.json` of the application-support folder,
// read when made and written atomically (mode 0600) at every change. A change first reads the
// file again, so several stores of one file (or a file changed meanwhile) lose no keys. Used on
// the main actor.
class UserDefaults {
public:
    explicit UserDefaults(std::filesystem::path file);

    // The store at its usual place.
    static UserDefaults standard();

    std::optional<nlohmann::json> value(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    bool flag(const std::string& key) const;

    // Both throw AtomicWriteError when the file cannot be written; the value in memory is
    // changed all the same.
    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

    const std::filesystem::path& file() const { return file_; }

private:
    void reload();
    // Sets a file that was there but no JSON object aside before writing over it.
    void save();

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    bool unreadable_ = false; // the file at the last read was there but no JSON object
};

} // namespace quorvane
