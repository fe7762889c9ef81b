// Rex's windows as workspaces and its terminal blocks as terminals.
#include "Adapters/Rex/RexAdapter.h"
#include "AgentStatus/AgentIdentity.h"

namespace quorvane {

// Trailing slashes are skipped first, so "/usr/bin/zsh/" has its end at index 11, the slash before
// it at 8, and gives the three characters "zsh". A path of slashes only, an empty one and none at
// all give "".
std::string RexAdapter::commandName(const std::optional<std::string>& program) {
    std::string path = program.value_or("");
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return "";
    }
    std::size_t start = path.find_last_of('/', end);
    start = start == std::string::npos ? 0 : start + 1;
    return path.substr(start, end - start + 1);
}

std::optional<std::string> RexAdapter::windowName(const Snapshot::Window& window) {
    if (!window.label || window.label->empty()) {
        return std::nullopt;
    }
    const std::string& id = window.id;
    // With the id "abcdef1234567890" the label "Window 34567890" counts as no name. An id of eight
    // characters or fewer is used whole.
    std::string fallback = "Window " + (id.size() > 8 ? id.substr(id.size() - 8) : id);
    if (*window.label == fallback) {
        return std::nullopt;
    }
    return window.label;
}

std::string RexAdapter::paneTopic(const Snapshot::Pane& pane) {
    std::string title = pane.title.value_or("");
    // The topic that agentTopic finds in the title wins, else the title is used as it stands;
    // without a title the result is "".
    return agentTopic(title).value_or(title);
}

std::optional<std::string> RexAdapter::paneName(const Snapshot::Window& window) {
    if (window.panes.empty()) {
        return std::nullopt;
    }
    // Only the first block is asked, so the name does not change when the focus moves within the
    // window.
    const Snapshot::Pane& first = window.panes.front();
    if (first.title && !first.title->empty()) {
        return first.title;
    }
    std::string program = commandName(first.program);
    // A login shell reports itself with a leading dash, so "-zsh" becomes "zsh". A name made only
    // of dashes is erased entirely and gives none.
    program.erase(0, program.find_first_not_of('-'));
    if (program.empty()) {
        return std::nullopt;
    }
    return program;
}

// The pointer leads into `apps`, which must outlive its use. It is null only when the list is
// empty.
const RexAdapter::Snapshot::App* RexAdapter::appFor(const std::string& session,
                                                    const std::vector<Snapshot::App>& apps) {
    for (const auto& app : apps) {
        if (std::find(app.sessions.begin(), app.sessions.end(), session) != app.sessions.end()) {
            return &app;
        }
    }
    return apps.empty() ? nullptr : &apps.front();
}

std::set<std::string> RexAdapter::visiblePanes(const Snapshot& snapshot,
                                               std::optional<std::int32_t> frontmost) {
    std::set<std::string> visible;
    if (!frontmost) {
        return visible;
    }
    std::set<std::string> shown;
    for (const auto& app : snapshot.apps) {
        // `frontmost` holds a value by now, so an app without a pid cannot match.
        if (app.pid == frontmost) {
            shown.insert(app.sessions.begin(), app.sessions.end());
        }
    }
    for (const auto& session : snapshot.sessions) {
        if (!shown.contains(session.id)) {
            continue;
        }
        for (const auto& window : session.windows) {
            // A session without an active window compares unequal to every id and so adds nothing.
            if (session.active != window.id) {
                continue;
            }
            for (const auto& pane : window.panes) {
                // A zoomed block covers the others in its window, so it alone counts as visible;
                // without a zoom all of the window's blocks do.
                if (!window.zoomed || *window.zoomed == pane.id) {
                    visible.insert(pane.id);
                }
            }
        }
    }
    return visible;
}

std::vector<std::pair<ToolWorkspace, std::string>>
RexAdapter::workspaces(const std::vector<Snapshot::Session>& sessions,
                       const std::vector<Snapshot::App>& apps,
                       const std::map<std::string, ScreenReading>& readings, const Ttys& ttys,
                       const std::set<std::string>& visible) {
    // Sessions shown by any app count here, whereas visiblePanes() takes only the frontmost app. A
    // window can therefore be selected while none of its terminals is visible.
    std::set<std::string> shown;
    for (const auto& app : apps) {
        shown.insert(app.sessions.begin(), app.sessions.end());
    }
    std::vector<std::pair<ToolWorkspace, std::string>> result;
    for (const auto& session : sessions) {
        for (const auto& window : session.windows) {
            ToolWorkspace workspace{.id = window.id,
                                    .title = "",
                                    .selected =
                                        shown.contains(session.id) && session.active == window.id,
                                    .name = windowName(window),
                                    .topic = std::nullopt,
                                    .folder = std::nullopt,
                                    .terminals = {}};
            // The topic comes from the first block that has a status or a screen reading and a
            // non-empty topic; a block with an empty one does not end the search.
            for (const auto& pane : window.panes) {
                if (pane.reportsStatus() || readings.contains(pane.id)) {
                    if (std::string topic = paneTopic(pane); !topic.empty()) {
                        workspace.topic = topic;
                        break;
                    }
                }
            }
            // The title falls from the given name to the topic, the first block's name, the raw
            // label and at last "Tab". A window labelled with Rex's own "Window 34567890", with no
            // topic and a first block running "-zsh", is titled "zsh"; that label shows only if
            // the block has no name either.
            if (workspace.name) {
                workspace.title = *workspace.name;
            } else if (workspace.topic) {
                workspace.title = *workspace.topic;
            } else if (auto name = paneName(window)) {
                workspace.title = *name;
            } else if (window.label && !window.label->empty()) {
                workspace.title = *window.label;
            } else {
                workspace.title = "Tab";
            }

            // The focused block's folder is preferred. If that block has none, the loop below
            // settles on the first block that has one.
            const Snapshot::Pane* withFolder = nullptr;
            for (const auto& pane : window.panes) {
                if (window.focused == pane.id && pane.cwd) {
                    withFolder = &pane;
                    break;
                }
            }
            for (const auto& pane : window.panes) {
                if (!withFolder && pane.cwd) {
                    withFolder = &pane;
                }
                std::optional<std::string> tty;
                if (auto found = ttys.find(pane.id); found != ttys.end()) {
                    tty = found->second;
                }
                std::optional<ScreenReading> screen;
                if (auto found = readings.find(pane.id); found != readings.end()) {
                    screen = found->second;
                }
                workspace.terminals.push_back(ToolTerminal{.id = pane.id,
                                                           .tty = tty,
                                                           .visible = visible.contains(pane.id),
                                                           .screen = screen,
                                                           .records = pane.records});
            }
            if (withFolder) {
                workspace.folder = withFolder->cwd;
            }
            // The workspace is moved away here, so its folder has to be filled in before.
            result.emplace_back(std::move(workspace), session.id);
        }
    }
    return result;
}

} // namespace quorvane
