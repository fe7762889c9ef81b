#include "AgentHooks/Join.h"

#include "Workspaces/ToolWorkspace.h"

#include <algorithm>

namespace quorvane {

namespace {

using Time = Join::Time;
using Sessions = std::vector<const AgentSession*>;

// The memory's key of a tool's terminal: "<tool>/<terminal id>".
std::string memoryKey(const std::string& tool, const std::string& terminal) {
    return tool + "/" + terminal;
}

// The reads in the order in which their tools claim terminal devices.
std::vector<const std::pair<const std::string, ToolRead>*>
claimingOrder(const std::map<std::string, ToolRead>& reads, const std::set<std::string>& failing) {
    std::vector<const std::pair<const std::string, ToolRead>*> ordered;
    ordered.reserve(reads.size());
    for (const auto& entry : reads) {
        ordered.push_back(&entry);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [&](const auto* a, const auto* b) {
        return Join::readsBeforeFailing(a->first, b->first, failing);
    });
    return ordered;
}

// The sessions' terminal devices, each claimed by the first tool terminal that shows it.
class Devices {
public:
    explicit Devices(const std::vector<AgentSession>& sessions) {
        Sessions all;
        all.reserve(sessions.size());
        for (const auto& session : sessions) {
            all.push_back(&session);
            if (session.tty) {
                unclaimed_[*session.tty].push_back(&session);
            }
        }
        perDevice_ = sessionsByTTY(all);
    }

    // A claim of a terminal's device: every session on it is joined to the terminal; one
    // session per agent process takes part in the terminal's state. An unclaimed device only.
    struct Claim {
        Sessions joined;
        const Sessions* sessions;
    };

    Claim claim(const ToolTerminal& terminal) {
        static const Sessions none;
        auto device = terminal.tty ? unclaimed_.find(*terminal.tty) : unclaimed_.end();
        if (device == unclaimed_.end()) {
            return {{}, &none};
        }
        Claim claim{std::move(device->second), &none};
        unclaimed_.erase(device);
        if (auto list = perDevice_.find(*terminal.tty); list != perDevice_.end()) {
            claim.sessions = &list->second;
        }
        return claim;
    }

private:
    std::map<std::string, Sessions> unclaimed_;
    std::map<std::string, Sessions> perDevice_;
};

// A terminal with a verdict, as its workspace's roll-up sees it.
struct Noted {
    const std::string* id;
    AgentStatus status;
    bool stale;
    bool visible;
};

// A tool workspace with its terminals' verdicts rolled up, and the terminals that its focus
// brings forward: the one to bring forward (done, error and blocked workspaces only) and the
// one of its most urgent agent (none without verdicts).
struct RolledUp {
    Workspace workspace;
    const std::string* focus = nullptr;
    const std::string* agent = nullptr;
};

// The most urgent terminal; of equals the first, unless a later one is visible.
const Noted& agentTerminal(const std::vector<Noted>& noted) {
    const Noted* choice = &noted.front();
    for (const auto& terminal : noted) {
        if (terminal.status > choice->status ||
            (terminal.status == choice->status && terminal.visible && !choice->visible)) {
            choice = &terminal;
        }
    }
    return *choice;
}

// The workspace's status is that of its first terminal of the highest status; working is
// stale when every working terminal is.
RolledUp rollUp(const ToolWorkspace& workspace, const std::vector<Noted>& noted) {
    const Noted* best = nullptr;
    for (const auto& terminal : noted) {
        if (!best || terminal.status > best->status) {
            best = &terminal;
        }
    }
    AgentStatus status = best ? best->status : AgentStatus::noAgent;
    bool stale = status == AgentStatus::working &&
                 std::all_of(noted.begin(), noted.end(), [](const Noted& terminal) {
                     return terminal.status != AgentStatus::working || terminal.stale;
                 });
    RolledUp rolledUp{.workspace = Workspace{.id = workspace.id,
                                             .title = workspace.title,
                                             .status = status,
                                             .selected = workspace.selected,
                                             .name = workspace.name,
                                             .topic = workspace.topic,
                                             .app = std::nullopt,
                                             .stale = stale,
                                             .folder = workspace.folder}};
    if (status == AgentStatus::done || status == AgentStatus::error ||
        status == AgentStatus::blocked) {
        rolledUp.focus = best->id;
    }
    if (!noted.empty()) {
        rolledUp.agent = agentTerminal(noted).id;
    }
    return rolledUp;
}

// One run of the join: the tools' reads in claiming order, the devices they have yet to
// claim, and the result so far.
class JoinRun {
public:
    JoinRun(std::map<std::string, Join::Memory>& memory, const std::vector<AgentSession>& sessions,
            Time now)
        : memory_(memory), devices_(sessions), now_(now) {}

    // A failed read is left out, and its tool's memory is kept.
    void add(const std::string& tool, const ToolRead& read) {
        using Online = Reading<ToolWorkspace>::Online;
        if (std::holds_alternative<Reading<ToolWorkspace>::Failed>(read.reading.value)) {
            return;
        }
        seen_.clear();
        Join::Finished finished;
        if (const auto* online = std::get_if<Online>(&read.reading.value)) {
            finished.workspaces.reserve(online->items.size());
            for (const ToolWorkspace& workspace : online->items) {
                RolledUp rolledUp = rollUp(workspace, noteTerminals(tool, workspace, read.at));
                finished.workspaces.push_back(std::move(rolledUp.workspace));
                if (rolledUp.focus) {
                    finished.focus[workspace.id] = *rolledUp.focus;
                }
                if (rolledUp.agent) {
                    finished.agent[workspace.id] = *rolledUp.agent;
                }
            }
        }
        pruneMemory(tool);
        result_.tools[tool] = std::move(finished);
    }

    Join::Result result() { return std::move(result_); }

private:
    // The verdicts of the workspace's terminals; each terminal's memory follows it.
    std::vector<Noted> noteTerminals(const std::string& tool, const ToolWorkspace& workspace,
                                     Time readAt) {
        std::vector<Noted> noted;
        for (const ToolTerminal& terminal : workspace.terminals) {
            Devices::Claim claim = devices_.claim(terminal);
            for (const AgentSession* session : claim.joined) {
                result_.joined[session->key()] = tool + " " + workspace.id;
            }
            std::string key = memoryKey(tool, terminal.id);
            Join::Memory& memory = memory_[key];
            seen_.insert(std::move(key));
            auto verdict = memory.update(
                {.terminal = terminal, .sessions = *claim.sessions, .readAt = readAt, .now = now_});
            if (!verdict) {
                continue;
            }
            noted.push_back({&terminal.id, verdict->status, verdict->stale, terminal.visible});
            notePendingCompletions(*claim.sessions, *verdict, memory);
        }
        return noted;
    }

    // An idle session's completion is pending while its terminal is done, or while it reports
    // more completions than the terminal accounted for.
    void notePendingCompletions(const Sessions& sessions, const Join::Verdict& verdict,
                                const Join::Memory& memory) {
        for (const AgentSession* session : sessions) {
            if (session->state != SessionState::idle) {
                continue;
            }
            SessionKey key = session->key();
            if (verdict.status == AgentStatus::done ||
                session->completions > memory.accounted(key)) {
                result_.pendingCompletions.insert(std::move(key));
            }
        }
    }

    // Forgets the tool's terminals that its read no longer shows.
    void pruneMemory(const std::string& tool) {
        std::string prefix = memoryKey(tool, "");
        for (auto it = memory_.lower_bound(prefix);
             it != memory_.end() && it->first.starts_with(prefix);) {
            it = seen_.contains(it->first) ? std::next(it) : memory_.erase(it);
        }
    }

    std::map<std::string, Join::Memory>& memory_;
    Devices devices_;
    Time now_;
    std::set<std::string> seen_; // the memory keys of the current tool's terminals
    Join::Result result_;
};

} // namespace

std::optional<SessionState> parseRecordState(std::string_view text) {
    switch (recordStatus(text).value_or(AgentStatus::noAgent)) {
    case AgentStatus::idle:
        return SessionState::idle;
    case AgentStatus::working:
        return SessionState::working;
    case AgentStatus::blocked:
        return SessionState::blocked;
    case AgentStatus::error:
        return SessionState::error;
    case AgentStatus::noAgent:
    case AgentStatus::done:
        break;
    }
    return std::nullopt;
}

std::optional<Time> latestDate(const std::vector<Time>& dates) {
    if (dates.empty()) {
        return std::nullopt;
    }
    return *std::max_element(dates.begin(), dates.end());
}

bool Join::readsBeforeFailing(const std::string& a, const std::string& b,
                              const std::set<std::string>& failing) {
    bool aFails = failing.contains(a);
    bool bFails = failing.contains(b);
    if (aFails != bFails) {
        return !aFails;
    }
    return a < b;
}

Join::Result Join::run(const std::map<std::string, ToolRead>& reads,
                       const std::vector<AgentSession>& sessions,
                       const std::set<std::string>& failing, Time now) {
    JoinRun joining(memory, sessions, now);
    for (const auto* entry : claimingOrder(reads, failing)) {
        joining.add(entry->first, entry->second);
    }
    return joining.result();
}

void Join::focused(const std::string& tool, const std::string& terminal) {
    auto entry = memory.find(memoryKey(tool, terminal));
    if (entry != memory.end()) {
        entry->second.done = false;
        entry->second.acknowledged = entry->second.doneRecords;
    }
}

} // namespace quorvane
