/*
 * Builds the published workspace from one group of sessions. make sorts the sessions first,
 * because the leading one then supplies the application, folder and title, and in an application
 * also the status. Outside applications the status is worked out per terminal by
 * terminalGroupStatus, and the highest of these is taken.
 */
#include "AgentHooks/AgentWorkspace.h"

#include <algorithm>
#include <map>

namespace quorvane {

namespace {

// The highest of a terminal's states, done in place of idle when any of them is unseen.
AgentStatus terminalGroupStatus(const std::vector<const AgentSession*>& sessions) {
    std::vector<AgentStatus> statuses;
    bool unseen = false;
    for (const AgentSession* session : sessions) {
        // Each session counts by its state alone; the group's unseen flag makes it done.
        AgentStatus status = session->status();
        // With one session idle and one done, both count as idle here, and the unseen flag turns
        // the result back into done. A higher state, such as working beside an unseen idle
        // session, is not hidden by it.
        statuses.push_back(status == AgentStatus::done ? AgentStatus::idle : status);
        unseen = unseen || session->unseen;
    }
    AgentStatus highest = maxAgentStatus(statuses).value_or(AgentStatus::noAgent);
    return highest == AgentStatus::idle && unseen ? AgentStatus::done : highest;
}

// The last component of a folder path, trailing slashes aside.
std::string lastComponent(const std::string& folder) {
    // For "/a/b//" end is 3 and slash is 2, which gives "b". A path of slashes alone gives "/",
    // and an empty one stays empty.
    std::size_t end = folder.find_last_not_of('/');
    if (end == std::string::npos) {
        return folder.substr(0, 1);
    }
    std::size_t slash = folder.rfind('/', end);
    return folder.substr(slash == std::string::npos ? 0 : slash + 1,
                         slash == std::string::npos ? end + 1 : end - slash);
}

} // namespace

AgentWorkspace AgentWorkspace::make(std::string id, std::vector<AgentSession> sessions,
                                    AgentSession::Time now) {
    // Sessions equal in both status and last event keep the caller's order.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AgentSession& a, const AgentSession& b) {
                         if (a.status() != b.status()) {
                             return a.status() > b.status();
                         }
                         return a.lastEvent > b.lastEvent;
                     });
    // Needs at least one session; front() of an empty vector is undefined.
    const AgentSession& first = sessions.front();

    AgentStatus status = first.status();
    if (!first.app) {
        std::map<std::string, std::vector<const AgentSession*>> byTTY;
        for (const auto& session : sessions) {
            // Sessions without a tty share the empty key and so count as one terminal.
            byTTY[session.tty.value_or("")].push_back(&session);
        }
        std::vector<AgentStatus> terminals;
        for (const auto& [tty, group] : byTTY) {
            terminals.push_back(terminalGroupStatus(group));
        }
        status = maxAgentStatus(terminals).value_or(AgentStatus::noAgent);
    }

    // One working session heard from recently is enough to prevent staleness: silent for 700 and
    // 100 seconds, the pair is not stale. Sessions in other states have no say.
    bool stale =
        status == AgentStatus::working &&
        std::all_of(sessions.begin(), sessions.end(), [&](const AgentSession& session) {
            return session.state != SessionState::working || now - session.lastEvent >= staleAfter;
        });

    std::string title = !first.folder.empty() ? lastComponent(first.folder)
                        : first.app           ? first.app->name
                                              : first.agent;

    AgentWorkspace result{
        .id = id,
        .app = first.app,
        .folder = first.folder,
        .sessions = {},
        .workspace = Workspace{.id = id,
                               .title = std::move(title),
                               .status = status,
                               .selected = false,
                               .name = std::nullopt,
                               .topic = std::nullopt,
                               .app = first.app ? std::optional(first.app->name) : std::nullopt,
                               .stale = stale,
                               .folder = std::nullopt},
    };
    // Moved only now, after the title, application and folder were read through first, which
    // refers into this vector.
    result.sessions = std::move(sessions);
    return result;
}

} // namespace quorvane
