#include "Process/ChildEnvironment.h"

#include <string_view>
#include <unistd.h>

extern char** environ;

namespace quorvane {

std::vector<std::string> childEnvironment(const char* const* base,
                                          const std::vector<std::string>& searchPath,
                                          const std::map<std::string, std::string>& added) {
    std::vector<std::string> entries;
    for (auto entry = base; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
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

const char* const* applicationEnvironment() {
    return environ;
}

} // namespace quorvane
