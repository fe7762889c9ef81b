#include "AgentHooks/Join.h"

#include "Workspaces/ToolWorkspace.h"

#include <algorithm>
#include <charconv>

namespace quorvane {

namespace {

using Time = Join::Time;

// blocked over error over working over idle.
int priority(SessionState state) {
    switch (state) {
    case SessionState::idle:
        return 0;
    case SessionState::working:
        return 1;
    case SessionState::error:
        return 2;
    case SessionState::blocked:
        return 3;
    }
    return 0;
}

void mergeInto(std::optional<SessionState>& merged, SessionState state) {
    if (!merged || priority(state) > priority(*merged)) {
        merged = state;
    }
}

SessionState fromScreen(ScreenReading::State state) {
    switch (state) {
    case ScreenReading::State::idle:
        return SessionState::idle;
    case ScreenReading::State::working:
        return SessionState::working;
    case ScreenReading::State::blocked:
        return SessionState::blocked;
    }
    return SessionState::idle;
}

bool isBusy(std::optional<SessionState> state) {
    return state == SessionState::working || state == SessionState::blocked;
}

double secondsSince1970(Time time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

std::string hookStateOf(const AgentSession& session) {
    char number[64];
    auto end = std::to_chars(number, number + sizeof number, secondsSince1970(session.stateSince));
    return session.key().text() + " " + std::string(number, end.ptr);
}

struct Secondary {
    std::string key;
    SessionState state;
    bool stale;
    bool interrupted;
};

// A terminal with a verdict, as its workspace's roll-up sees it.
struct Noted {
    const std::string* id;
    AgentStatus status;
    bool stale;
    bool visible;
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

std::optional<Join::Verdict> Join::terminalState(const ToolTerminal& terminal, Time at,
                                                 const std::vector<const AgentSession*>& sessions,
                                                 Memory& m, Time now) {
    const AgentSession* hook = sessions.empty() ? nullptr : sessions.front();
    const std::optional<ScreenReading>& screen = terminal.screen;

    // 1. The records whose state is understood.
    struct Record {
        const StatusRecord* record;
        SessionState state;
    };
    std::vector<Record> records;
    for (const auto& record : terminal.records) {
        if (auto state = parseRecordState(record.state)) {
            records.push_back({&record, *state});
        }
    }
    bool showsWork = screen && screen->positive && screen->state == ScreenReading::State::working;

    // 3. Whether the screen confirmed the hook session's state.
    if (hook) {
        std::string state = hookStateOf(*hook);
        if (m.hookState != state) {
            m.hookState = std::move(state);
            m.agreed = false;
        }
        if (screen && screen->positive && fromScreen(screen->state) == hook->state) {
            m.agreed = true;
        }
    } else {
        m.hookState.reset();
        m.agreed = false;
    }

    // 4. The terminal's own state.
    std::optional<SessionState> own;
    bool ownStale = false;
    bool ownInterrupted = false;
    auto recordWithoutId =
        std::find_if(records.begin(), records.end(), [](const Record& r) { return !r.record->id; });
    if (recordWithoutId != records.end()) {
        own = recordWithoutId->state;
    } else if (hook && !isBusy(hook->state)) {
        own = hook->state;
        ownInterrupted = hook->interrupted;
    } else if (hook) {
        if (screen && m.agreed && screen->streak >= 2 && screen->positive &&
            fromScreen(screen->state) != hook->state) {
            own = fromScreen(screen->state);
        } else {
            own = hook->state;
            ownInterrupted = hook->interrupted;
            ownStale = hook->state == SessionState::working &&
                       now - hook->lastEvent >= staleAfter && !showsWork;
        }
    } else if (screen) {
        own = fromScreen(screen->state);
        if (screen->state == ScreenReading::State::idle && screen->streak < 2 &&
            m.agent == SessionState::working) {
            own = SessionState::working;
        }
    }

    // 5. The secondary sources.
    std::vector<Secondary> secondaries;
    for (const auto& record : records) {
        if (record.record->id) {
            secondaries.push_back({"record " + *record.record->id, record.state, false, false});
        }
    }
    for (std::size_t index = 1; index < sessions.size(); ++index) {
        const AgentSession& other = *sessions[index];
        secondaries.push_back({other.key().text(), other.state,
                               now - other.lastEvent >= staleAfter && !showsWork,
                               other.interrupted});
    }
    std::optional<SessionState> secondary;
    for (const auto& source : secondaries) {
        mergeInto(secondary, source.state);
    }

    // 6. Whether work just finished.
    bool finished = false;
    if (recordWithoutId == records.end() && isBusy(m.agent) && own == SessionState::idle &&
        !ownInterrupted) {
        finished = true;
    } else {
        finished = std::any_of(secondaries.begin(), secondaries.end(), [&](const Secondary& s) {
            return m.busyWork.contains(s.key) && s.state == SessionState::idle && !s.interrupted;
        });
    }

    // 7.
    m.agent = own;
    m.busyWork.clear();
    for (const auto& source : secondaries) {
        if (isBusy(source.state)) {
            m.busyWork.insert(source.key);
        }
    }

    // 8. The terminal's state.
    std::optional<SessionState> state;
    if (own) {
        mergeInto(state, *own);
    }
    if (secondary) {
        mergeInto(state, *secondary);
    }
    if (!state) {
        m.done = false;
        return std::nullopt;
    }
    bool idle = *state == SessionState::idle;

    // 9. Completions.
    bool newWork = false;
    if (idle) {
        newWork = std::any_of(sessions.begin(), sessions.end(), [&](const AgentSession* s) {
            auto known = m.completions.find(s->key());
            return s->completions > (known != m.completions.end() ? known->second : 0);
        });
    }
    std::map<SessionKey, std::int64_t> completions;
    for (const AgentSession* session : sessions) {
        SessionKey key = session->key();
        if (idle || session->state != SessionState::idle) {
            completions[key] = session->completions;
        } else {
            auto known = m.completions.find(key);
            completions[key] = known != m.completions.end() ? known->second : 0;
        }
    }
    m.completions = std::move(completions);

    // 10. Done records.
    std::map<std::string, std::string> doneRecords;
    for (const auto& record : records) {
        if (record.record->state == "done") {
            doneRecords.emplace("record " + record.record->id.value_or(""),
                                record.record->updatedAt.value_or(""));
        }
    }
    if (!hook && screen && screen->done) {
        doneRecords.emplace("screen", "");
    } else {
        m.acknowledged.erase("screen");
    }
    for (const auto& [key, text] : doneRecords) {
        auto seen = m.acknowledged.find(key);
        if (seen == m.acknowledged.end() || seen->second != text) {
            newWork = true;
        }
    }
    m.doneRecords = doneRecords;

    // 11. Done.
    if (!idle) {
        m.done = false;
    } else if (finished || newWork) {
        m.done = true;
        Time latest = at;
        for (const AgentSession* session : sessions) {
            latest = std::max(latest, session->lastChange);
        }
        m.doneAt = latest;
    }

    // 12. A visible terminal is being looked at.
    if (terminal.visible) {
        m.acknowledged = std::move(doneRecords);
        if (at >= m.doneAt) {
            m.done = false;
        }
    }

    // 13. The verdict.
    switch (*state) {
    case SessionState::blocked:
        return Verdict{AgentStatus::blocked, false};
    case SessionState::error:
        return Verdict{AgentStatus::error, false};
    case SessionState::idle:
        return Verdict{m.done ? AgentStatus::done : AgentStatus::idle, false};
    case SessionState::working: {
        bool fresh = (own == SessionState::working && !ownStale) ||
                     std::any_of(secondaries.begin(), secondaries.end(), [](const Secondary& s) {
                         return s.state == SessionState::working && !s.stale;
                     });
        return Verdict{AgentStatus::working, !fresh};
    }
    }
    return std::nullopt;
}

Join::Result Join::run(const std::map<std::string, ToolRead>& reads,
                       const std::vector<AgentSession>& sessions,
                       const std::set<std::string>& failing, Time now) {
    std::vector<const std::pair<const std::string, ToolRead>*> ordered;
    ordered.reserve(reads.size());
    for (const auto& entry : reads) {
        ordered.push_back(&entry);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [&](const auto* a, const auto* b) {
        return readsBeforeFailing(a->first, b->first, failing);
    });

    std::map<std::string, std::vector<const AgentSession*>> claimable;
    std::vector<const AgentSession*> pointers;
    pointers.reserve(sessions.size());
    for (const auto& session : sessions) {
        pointers.push_back(&session);
        if (session.tty) {
            claimable[*session.tty].push_back(&session);
        }
    }
    auto byTTY = sessionsByTTY(pointers);
    static const std::vector<const AgentSession*> none;

    Result result;
    for (const auto* entry : ordered) {
        const std::string& tool = entry->first;
        const ToolRead& read = entry->second;
        if (std::holds_alternative<Reading<ToolWorkspace>::Failed>(read.reading.value)) {
            continue;
        }
        const auto* online = std::get_if<Reading<ToolWorkspace>::Online>(&read.reading.value);

        std::set<std::string> seen;
        Finished finished;
        if (online) {
            finished.workspaces.reserve(online->items.size());
            for (const ToolWorkspace& workspace : online->items) {
                std::vector<Noted> noted;
                for (const ToolTerminal& terminal : workspace.terminals) {
                    std::string key = tool + "/" + terminal.id;
                    const std::vector<const AgentSession*>* own = &none;
                    if (terminal.tty) {
                        if (auto device = claimable.find(*terminal.tty);
                            device != claimable.end()) {
                            for (const AgentSession* session : device->second) {
                                result.joined[session->key()] = tool + " " + workspace.id;
                            }
                            claimable.erase(device);
                            if (auto list = byTTY.find(*terminal.tty); list != byTTY.end()) {
                                own = &list->second;
                            }
                        }
                    }
                    Memory& m = memory[key];
                    seen.insert(std::move(key));
                    auto verdict = terminalState(terminal, read.at, *own, m, now);
                    if (!verdict) {
                        continue;
                    }
                    noted.push_back(
                        {&terminal.id, verdict->status, verdict->stale, terminal.visible});
                    for (const AgentSession* session : *own) {
                        if (session->state != SessionState::idle) {
                            continue;
                        }
                        SessionKey sessionKey = session->key();
                        auto known = m.completions.find(sessionKey);
                        if (verdict->status == AgentStatus::done ||
                            session->completions >
                                (known != m.completions.end() ? known->second : 0)) {
                            result.pendingCompletions.insert(std::move(sessionKey));
                        }
                    }
                }

                // The roll-up of the workspace's terminals.
                const Noted* best = nullptr;
                for (const auto& terminal : noted) {
                    if (!best || terminal.status > best->status) {
                        best = &terminal;
                    }
                }
                AgentStatus status = best ? best->status : AgentStatus::noAgent;
                bool stale = status == AgentStatus::working &&
                             std::all_of(noted.begin(), noted.end(), [](const Noted& t) {
                                 return t.status != AgentStatus::working || t.stale;
                             });
                finished.workspaces.push_back(Workspace{.id = workspace.id,
                                                        .title = workspace.title,
                                                        .status = status,
                                                        .selected = workspace.selected,
                                                        .name = workspace.name,
                                                        .topic = workspace.topic,
                                                        .app = std::nullopt,
                                                        .stale = stale,
                                                        .folder = workspace.folder});
                if (status == AgentStatus::done || status == AgentStatus::error ||
                    status == AgentStatus::blocked) {
                    finished.focus[workspace.id] = *best->id;
                }
                if (!noted.empty()) {
                    const Noted* choice = &noted.front();
                    for (const auto& terminal : noted) {
                        if (terminal.status > choice->status ||
                            (terminal.status == choice->status && terminal.visible &&
                             !choice->visible)) {
                            choice = &terminal;
                        }
                    }
                    finished.agent[workspace.id] = *choice->id;
                }
            }
        }

        // Forget the terminals that this read no longer shows.
        std::string prefix = tool + "/";
        for (auto it = memory.lower_bound(prefix);
             it != memory.end() && it->first.starts_with(prefix);) {
            if (!seen.contains(it->first)) {
                it = memory.erase(it);
            } else {
                ++it;
            }
        }
        result.tools[tool] = std::move(finished);
    }
    return result;
}

void Join::focused(const std::string& tool, const std::string& terminal) {
    auto entry = memory.find(tool + "/" + terminal);
    if (entry != memory.end()) {
        entry->second.done = false;
        entry->second.acknowledged = entry->second.doneRecords;
    }
}

} // namespace quorvane
