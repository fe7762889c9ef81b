#pragma once

#include "Async/Stream.h"
#include "DeckEngine/Folder/PluginManifest.h"
#include "Desktop/TerminalApp.h"
#include "Process/Command.h"
#include "Workspaces/TerminalSource.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A terminal tool of the user's own: a plugin folder's script that prints its workspaces and
// terminals as JSON5 and shows or opens one when asked, offered as a TerminalSource.
//
// Run without extra words the script prints
//     { running: true, workspaces: [{ id, title, selected?, folder?,
//                                     terminals: [{ id, tty?, visible? }] }] }
// or { running: false }. "focus <workspace> [<terminal>]" and "new [<folder>]" show a
// workspace and open one; their output is not read.
class ToolScript : public TerminalSource {
public:
    // What the script is.
    struct Script {
        // The plugin's name, also the tool's.
        std::string name;
        // The program, then its arguments (not empty).
        std::vector<std::string> command;
        // The plugin's folder: the working folder of every run.
        std::filesystem::path folder;
        // Seconds between polls.
        double every = 0;
    };

    // The application that hosts a terminal device, or none.
    using Hosting = std::function<std::optional<DesktopApp>(const std::string& terminal)>;

    // What the desktop says; each left empty asks TerminalApp.
    struct Desktop {
        TerminalApp::FrontmostSource frontmost{};
        Hosting hosting{};
    };

    // The least time between polls after the script said the tool does not run.
    static constexpr std::chrono::seconds offlinePause{5};

    // The script of a tool plugin: a manifest that is a tool from a plugin folder, with its
    // program and schedule; none for any other manifest.
    static std::optional<Script> scriptFor(const PluginManifest& manifest);

    ToolScript(Executor executor, Script script);
    ToolScript(Executor executor, Script script, Desktop desktop);

    const Script& script() const { return script_; }

    std::string name() const override { return script_.name; }
    // Each stream polls on its own: a poll, then `every` seconds (at least `offlinePause`
    // after an offline reading), until the stream is dropped.
    Stream<ToolRead> readings() override;
    // Runs the script with "focus", the workspace and the terminal when given.
    Awaitable<void> focus(std::string workspaceId, std::optional<std::string> terminalId) override;
    // Runs the script with "new" and the folder when given.
    Awaitable<void> create(std::optional<std::string> folder) override;

    // One run of the script with the words appended. A status other than 0 throws
    // Command::Failure "exited with status <status>" with the last standard-error line.
    Awaitable<Command::Result> run(std::vector<std::string> words) const;

    // The reading of one output, given the frontmost application's process. A visible
    // terminal whose device a desktop application hosts stays visible only while that
    // application is the frontmost. Throws Command::Failure.
    static Reading<ToolWorkspace> checkToolOutput(std::string_view output,
                                                  std::optional<std::int32_t> frontmost,
                                                  const Hosting& hosting);

private:
    Executor executor_;
    Script script_;
    Desktop desktop_;
};

} // namespace quorvane
