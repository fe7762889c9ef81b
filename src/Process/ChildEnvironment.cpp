#include "Process/ChildEnvironment.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

extern char** environ;

namespace quorvane {

namespace {

std::string_view nameOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

// The variables set for the application alone, with their values from before (none: unset).
std::map<std::string, std::optional<std::string>, std::less<>>& ownVariables() {
    static std::map<std::string, std::optional<std::string>, std::less<>> variables;
    return variables;
}

} // namespace

std::vector<std::string> childEnvironment(const std::vector<std::string>& base,
                                          const std::vector<std::string>& searchPath,
                                          const std::map<std::string, std::string>& added) {
    std::vector<std::string> entries;
    for (const std::string& text : base) {
        std::string_view name = nameOf(text);
        if (name == "TMUX" || name == "TMUX_PANE" || name == "PATH" ||
            added.contains(std::string(name))) {
            continue;
        }
        entries.emplace_back(text);
    }
    if (!added.contains("PATH")) {
        std::string path = "PATH=";
        for (std::size_t i = 0; i < searchPath.size(); ++i) {
            if (i > 0) {
                path += ':';
            }
            path += searchPath[i];
        }
        entries.push_back(std::move(path));
    }
    for (const auto& [name, value] : added) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

void setForApplicationOnly(const std::string& name, const std::string& value) {
    auto& own = ownVariables();
    if (!own.contains(name)) {
        const char* before = std::getenv(name.c_str());
        own.emplace(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

const std::map<std::string, std::optional<std::string>, std::less<>>&
variablesSetForApplicationOnly() {
    return ownVariables();
}

std::vector<std::string> applicationEnvironment() {
    const auto& own = ownVariables();
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!own.contains(nameOf(*entry))) {
            entries.emplace_back(*entry);
        }
    }
    for (const auto& [name, before] : own) {
        if (before) {
            entries.push_back(name + "=" + *before);
        }
    }
    return entries;
}

std::vector<char*> nullTerminated(const std::vector<std::string>& entries) {
    std::vector<char*> pointers;
    pointers.reserve(entries.size() + 1);
    for (const auto& entry : entries) {
        pointers.push_back(const_cast<char*>(entry.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace quorvane
