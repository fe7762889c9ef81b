#pragma once

#include "AgentHooks/Join.h"
#include "Async/Lifetime.h"
#include "Async/Stream.h"
#include "DeckEngine/Folder/PluginHost.h"
#include "DeckEngine/Language/Value.h"
#include "Workspaces/TerminalSource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quorvane {

class Agents;

// Makes every terminal tool a built-in plugin and joins the agent sessions with the terminals
// that the tools show: the tools' reads go through the join into each tool's plugin value, and
// the plugin's actions reach the tool. Lives on the main actor.
class TerminalJoin {
public:
    TerminalJoin(Executor executor, Agents& agents);
    ~TerminalJoin();
    TerminalJoin(const TerminalJoin&) = delete;
    TerminalJoin& operator=(const TerminalJoin&) = delete;

    // The built-in plugin of a tool under the manifest's name.
    PluginHost::BuiltIn builtIn(PluginManifest manifest, std::shared_ptr<TerminalSource> source);

    // Recomputes the join and the tools' values.
    void update();

    // Session to "<tool> <workspace id>": where each joined session is shown.
    const std::map<SessionKey, std::string>& joined() const { return joined_; }

private:
    struct Tool {
        std::uint64_t run = 0;
        Stream<Value>::Sink output;
        std::optional<Value> published;
        std::optional<ToolRead> last;
        std::optional<std::string> error;
        Join::Finished finished;
    };
    using Weak = Lifetime<TerminalJoin>::Weak;

    Stream<Value> values(const std::string& name, std::shared_ptr<TerminalSource> source);
    void receive(const std::string& name, std::uint64_t run, ToolRead read);
    static std::optional<Value> toolValue(const Tool& tool);
    static Awaitable<void> perform(Weak weak, std::string name,
                                   std::shared_ptr<TerminalSource> source, std::string action,
                                   Value argument);

    Executor executor_;
    Agents& agents_;
    Join join_;
    std::map<std::string, Tool> tools_;
    std::map<SessionKey, std::string> joined_;
    std::uint64_t nextRun_ = 0;
    // The plugins' streams and actions hold the join weakly.
    Lifetime<TerminalJoin> lifetime_{this};
};

} // namespace quorvane
