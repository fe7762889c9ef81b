#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Recognises the coding agent running in a terminal, and names agents.
class AgentIdentity {
public:
    AgentIdentity() = delete;

    // The argument lists of a terminal's foreground processes.
    using ForegroundArguments = std::function<std::vector<std::vector<std::string>>()>;

    // The agent id from the name of the program in front of a terminal, else from the
    // script or package that an interpreter among the foreground processes runs. `foreground`
    // is called only when the program name alone names no agent, and at most once.
    static std::optional<std::string> agent(std::string_view command,
                                            const ForegroundArguments& foreground);

    // The agent of one argument list (program first), or none.
    static std::optional<std::string> agentFromArguments(const std::vector<std::string>& arguments);

    // "Claude Code" for "claude"; an unknown id with its first character upper-cased.
    static std::string displayName(std::string_view agentID);
};

// A terminal title without the status glyph and blank that an agent puts in front of it, or
// none when the title does not begin with one.
std::optional<std::string> agentTopic(std::string_view title);

} // namespace quorvane
