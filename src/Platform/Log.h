#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorvane {

// The system log: subsystem "quorvane", one category per component. Messages go to syslog(3)
// and, when standard error is a terminal, to standard error too; without a syslog socket
// (no /dev/log) they go to standard error alone.
//
// Formats use "%{public}s" (or "%s", "%d", "%@") for a value shown as it is and "%{private}s"
// for one shown as "<private>" unless private values are enabled; "%%" is a percent sign.
class Log {
public:
    enum class Level { debug, info, notice, error, fault };

    struct Entry {
        Level level;
        std::string category;
        std::string message;
    };

    explicit Log(std::string category) : category_(std::move(category)) {}

    template <class... Args> void debug(std::string_view format, const Args&... args) const {
        write(Level::debug, format, {toText(args)...});
    }
    template <class... Args> void info(std::string_view format, const Args&... args) const {
        write(Level::info, format, {toText(args)...});
    }
    template <class... Args> void notice(std::string_view format, const Args&... args) const {
        write(Level::notice, format, {toText(args)...});
    }
    template <class... Args> void error(std::string_view format, const Args&... args) const {
        write(Level::error, format, {toText(args)...});
    }
    template <class... Args> void fault(std::string_view format, const Args&... args) const {
        write(Level::fault, format, {toText(args)...});
    }

    const std::string& category() const { return category_; }

    // Shows "%{private}s" values instead of "<private>".
    static void showPrivate(bool show);

    // Every entry is also handed to the observer while one is set (tests read what was
    // logged); pass an empty function to remove it. Returns the previous observer.
    using Observer = std::function<void(const Entry&)>;
    static Observer setObserver(Observer observer);

    // The message that `format` and already-printed arguments make; control characters in the
    // arguments are escaped ("\n", "\x1b", "\u{85}"), so that a message stays one line.
    static std::string render(std::string_view format, const std::vector<std::string>& args);

private:
    static std::string toText(const std::string& v) { return v; }
    static std::string toText(std::string_view v) { return std::string(v); }
    static std::string toText(const char* v) { return v ? v : "(null)"; }
    static std::string toText(const std::filesystem::path& v) { return v.string(); }
    template <class T>
    requires std::is_arithmetic_v<T>
    static std::string toText(T v) {
        if constexpr (std::is_same_v<T, bool>) {
            return v ? "true" : "false";
        } else {
            return std::to_string(v);
        }
    }

    void write(Level level, std::string_view format, const std::vector<std::string>& args) const;

    std::string category_;
};

} // namespace quorvane
