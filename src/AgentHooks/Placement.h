#pragma once

#include "AgentHooks/AgentProcess.h"
#include "AgentHooks/Place.h"
#include "Desktop/Ancestor.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

// Places an agent by the hook helper's process ancestry.
struct Placement {
    // The application of a bundle id, or none.
    using AppFor = std::function<std::optional<AppRef>(const std::string& bundleID)>;

    // Codex originator names and the bundle ids of the applications that host them.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> codexApps{{
        {"Codex Desktop", "com.openai.codex"},
        {"t3code_desktop", "com.t3tools.t3code"},
        {"codex_vscode", "com.microsoft.VSCode"},
    }};

    // The nearest ancestor (first in the list) that is a terminal tool reading its terminal or
    // an application decides; else a Codex originator's application; else unknown.
    static Place place(const std::vector<Ancestor>& ancestors,
                       const std::optional<std::string>& originator, const AppFor& appFor);

    // The "originator" text of a Codex transcript's first line, taken literally, or none.
    static std::optional<std::string> originator(std::string_view transcriptStart);
};

// The first ancestor with a path and a start time that is not a shell or env.
std::optional<AgentProcess> agentProcess(const std::vector<Ancestor>& ancestors);

} // namespace quorvane
