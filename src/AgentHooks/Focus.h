#pragma once

#include "AgentHooks/AgentWorkspace.h"
#include "AgentHooks/EditorWindow.h"
#include "AgentHooks/FocusTarget.h"
#include "AgentHooks/HookAgent.h"
#include "Async/Asio.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

class Opener;

// Decides how to bring an elsewhere agent workspace to the front: its editor window, its
// desktop agent application's conversation, or its application.
struct Focus {
    // One IDE lock file (~/.claude/ide/*.lock); other keys of the file are ignored.
    struct Lock {
        std::int32_t pid = 0;
        std::string ideName;
        std::vector<std::string> workspaceFolders;

        // The lock of a file's bytes, or none unless all three keys hold the right types.
        static std::optional<Lock> decode(std::string_view bytes);
    };

    // Editors' bundle ids and the names their lock files give as ideName.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> editors{{
        {"com.microsoft.VSCode", "Visual Studio Code"},
        {"com.microsoft.VSCodeInsiders", "Visual Studio Code - Insiders"},
        {"com.vscodium", "VSCodium"},
        {"com.todesktop.230313mzl4w4u92", "Cursor"},
        {"com.exafunction.windsurf", "Windsurf"},
    }};

    static constexpr std::string_view codexDesktop = "com.openai.codex";
    static constexpr std::string_view claudeDesktop = "com.anthropic.claudefordesktop";

    // The windows of the lock files that list folders and whose process is alive, in order.
    static std::vector<EditorWindow> editorWindows(const std::vector<std::string>& lockFiles,
                                                   const std::function<bool(std::int32_t)>& alive);

    // The contents of every readable "*.lock" file in ~/.claude/ide (none without the folder).
    static std::vector<std::string> readLockFiles();
    static std::vector<std::string> readLockFiles(const std::filesystem::path& folder);

    // The target of a workspace, or none for one without an application. `desktopSession`
    // gives the desktop application's session that continues a session id.
    static std::optional<FocusTarget>
    target(const AgentWorkspace& workspace, const std::vector<EditorWindow>& windows,
           const std::function<std::optional<std::string>(const std::string&)>& desktopSession);

    // Carries a target out with the opener: the entry launched with the folder, the link
    // opened, or the application brought to the front when it runs and launched when it does
    // not. Throws Command::Failure.
    static Awaitable<void> open(FocusTarget target, const Opener& opener);
};

} // namespace quorvane
