#include "Platform/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <unistd.h>
#include <utility>

namespace quorvane {

namespace {

std::atomic<bool> privateShown{false};

std::mutex& observerMutex() {
    static std::mutex m;
    return m;
}

Log::Observer& observer() {
    static Log::Observer o;
    return o;
}

int priority(Log::Level level) {
    switch (level) {
    case Log::Level::debug:
        return LOG_DEBUG;
    case Log::Level::info:
        return LOG_INFO;
    case Log::Level::notice:
        return LOG_NOTICE;
    case Log::Level::error:
        return LOG_ERR;
    case Log::Level::fault:
        return LOG_CRIT;
    }
    return LOG_NOTICE;
}

// An argument as it goes into a line of the log: control characters (C0, DEL, C1) and the
// Unicode line and paragraph separators are escaped, so that no text (a phone's name, a file
// name) can end the line or forge another one.
void appendEscaped(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto c = static_cast<unsigned char>(value[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else if (c == 0xC2 && i + 1 < value.size() &&
                   static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
            auto code = static_cast<unsigned char>(value[i + 1]);
            out += "\\u{";
            out += hex[code >> 4];
            out += hex[code & 0xF];
            out += '}';
            ++i;
        } else if (c == 0xE2 && value.substr(i + 1, 2) == "\x80\xA8") {
            out += "\\u{2028}";
            i += 2;
        } else if (c == 0xE2 && value.substr(i + 1, 2) == "\x80\xA9") {
            out += "\\u{2029}";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Where the lines go, decided once: syslog(3) while its socket is there, and standard error
// when that is a terminal or when there is no syslog socket (containers, minimal desktops), so
// that no line is lost.
struct Outputs {
    bool syslog;
    bool standardError;
};

const Outputs& outputs() {
    static const Outputs chosen = [] {
        bool socket = ::access("/dev/log", F_OK) == 0;
        if (socket) {
            openlog("quorvane", LOG_PID, LOG_USER);
        }
        return Outputs{socket, !socket || isatty(STDERR_FILENO) == 1};
    }();
    return chosen;
}

} // namespace

void Log::showPrivate(bool show) {
    privateShown = show;
}

Log::Observer Log::setObserver(Observer o) {
    std::lock_guard lock(observerMutex());
    return std::exchange(observer(), std::move(o));
}

std::string Log::render(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
    auto take = [&](bool isPrivate) {
        if (next >= args.size()) {
            out += "(missing)";
            return;
        }
        const std::string& value = args[next++];
        if (isPrivate && !privateShown) {
            out += "<private>";
        } else {
            appendEscaped(out, value);
        }
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        char n = format[i + 1];
        if (n == '%') {
            out += '%';
            ++i;
        } else if (n == '{') {
            auto close = format.find('}', i);
            if (close == std::string_view::npos || close + 1 >= format.size()) {
                out += c;
                continue;
            }
            auto privacy = format.substr(i + 2, close - i - 2);
            take(privacy == "private");
            i = close + 1; // skip the conversion letter
        } else {
            take(false);
            ++i;
            // Length modifiers such as "ld" or "lu".
            while (i < format.size() &&
                   (format[i] == 'l' || format[i] == 'z' || format[i] == 'h')) {
                ++i;
            }
        }
    }
    return out;
}

void Log::write(Level level, std::string_view format, const std::vector<std::string>& args) const {
    Entry entry{level, category_, render(format, args)};
    const Outputs& to = outputs();
    if (to.syslog) {
        syslog(priority(level), "[%s] %s", entry.category.c_str(), entry.message.c_str());
    }
    if (to.standardError) {
        std::fprintf(stderr, "quorvane[%s] %s\n", entry.category.c_str(), entry.message.c_str());
    }
    Observer copy;
    {
        std::lock_guard lock(observerMutex());
        copy = observer();
    }
    if (copy) {
        copy(entry);
    }
}

} // namespace quorvane
