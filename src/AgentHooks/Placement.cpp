/*
 * Finds where an agent runs and which process it is by walking its ancestor list from the nearest
 * outward. The place comes from the first ancestor that settles it, with the Codex originator as
 * fallback; that text is cut from a transcript by plain search, without JSON parsing. The process
 * search walks the list separately and steps over shells.
 */
#include "AgentHooks/Placement.h"

#include "Platform/ProcessStatus.h"

#include <algorithm>

namespace quorvane {

Place Placement::place(const std::vector<Ancestor>& ancestors,
                       const std::optional<std::string>& originator, const AppFor& appFor) {
    // An ancestor with neither a known tool path nor an app is passed over. Tools are tested
    // before the app, so an ancestor that matches both gives the tool.
    for (const Ancestor& ancestor : ancestors) {
        if (ancestor.path) {
            std::string name = fileName(*ancestor.path);
            if (ancestor.path->find("/Rex Server.app/") != std::string::npos) {
                return Place::reader("rex");
            }
            if (name == "tmux") {
                return Place::reader("tmux");
            }
            if (name == "herdr") {
                return Place::reader("herdr");
            }
        }
        if (ancestor.app) {
            return Place::app(*ancestor.app);
        }
    }
    if (originator) {
        for (const auto& [name, bundleID] : codexApps) {
            if (name == *originator) {
                if (auto app = appFor(std::string(bundleID))) {
                    return Place::app(*app);
                }
            }
        }
    }
    return Place::unknown();
}

std::optional<std::string> Placement::originator(std::string_view transcriptStart) {
    // The match needs this exact spacing: "originator":"codex_vscode" gives codex_vscode, but a
    // space after the colon gives none.
    constexpr std::string_view key = "\"originator\":\"";
    std::size_t at = transcriptStart.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = transcriptStart.substr(at + key.size());
    std::size_t close = rest.find('"');
    if (rest.empty() || close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(rest.substr(0, close));
}

std::optional<AgentProcess> agentProcess(const std::vector<Ancestor>& ancestors) {
    static constexpr std::array<std::string_view, 6> shells{"sh",   "bash", "zsh",
                                                            "dash", "fish", "env"};
    for (const Ancestor& ancestor : ancestors) {
        // Both values go into the result, so an ancestor lacking either is skipped, even if it is
        // no shell.
        if (!ancestor.path || !ancestor.started) {
            continue;
        }
        std::string name = fileName(*ancestor.path);
        if (std::find(shells.begin(), shells.end(), name) == shells.end()) {
            return AgentProcess{ancestor.pid, *ancestor.started};
        }
    }
    return std::nullopt;
}

} // namespace quorvane
