#include "AgentHooks/Join.h"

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

// The state of the higher priority; the first of equals.
std::optional<SessionState> merged(std::optional<SessionState> a, std::optional<SessionState> b) {
    if (!a) {
        return b;
    }
    return b && priority(*b) > priority(*a) ? b : a;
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

// "<session key> <stateSince>": which state of which session the terminal follows.
std::string hookStateOf(const AgentSession& session) {
    char number[64];
    auto end = std::to_chars(number, number + sizeof number, secondsSince1970(session.stateSince));
    return session.key().text() + " " + std::string(number, end.ptr);
}

// A status record whose state text is understood.
struct Record {
    const StatusRecord* record;
    SessionState state;
};

// What a terminal's state is worked out from.
struct Sources {
    const AgentSession* hook = nullptr; // the first of the terminal's sessions
    const ScreenReading* screen = nullptr;
    std::vector<Record> records;
    const Record* withoutId = nullptr; // the first record without an id, which overrides the hook
    bool showsWork = false;            // the screen positively shows work
};

Sources sourcesOf(const Join::Sighting& sighting) {
    Sources sources;
    sources.hook = sighting.sessions.empty() ? nullptr : sighting.sessions.front();
    const std::optional<ScreenReading>& screen = sighting.terminal.screen;
    sources.screen = screen ? &*screen : nullptr;
    for (const auto& record : sighting.terminal.records) {
        if (auto state = parseRecordState(record.state)) {
            sources.records.push_back({&record, *state});
        }
    }
    auto withoutId = std::find_if(sources.records.begin(), sources.records.end(),
                                  [](const Record& r) { return !r.record->id; });
    if (withoutId != sources.records.end()) {
        sources.withoutId = &*withoutId;
    }
    sources.showsWork =
        screen && screen->positive && screen->state == ScreenReading::State::working;
    return sources;
}

// The terminal's own state, from its record without an id, its hook session or its screen.
struct Own {
    std::optional<SessionState> state;
    bool stale = false;
    bool interrupted = false;
};

// A busy hook session gives way to a steady positive screen that confirmed it once.
Own ownStateOfHook(const Sources& sources, bool agreed, Time now) {
    const AgentSession& hook = *sources.hook;
    if (!isBusy(hook.state)) {
        return {.state = hook.state, .stale = false, .interrupted = hook.interrupted};
    }
    const ScreenReading* screen = sources.screen;
    if (screen && agreed && screen->streak >= 2 && screen->positive &&
        fromScreen(screen->state) != hook.state) {
        return {.state = fromScreen(screen->state)};
    }
    bool stale = hook.state == SessionState::working && now - hook.lastEvent >= Join::staleAfter &&
                 !sources.showsWork;
    return {.state = hook.state, .stale = stale, .interrupted = hook.interrupted};
}

// One idle reading right after work does not end it yet.
std::optional<SessionState> ownStateOfScreen(const ScreenReading* screen,
                                             std::optional<SessionState> before) {
    if (!screen) {
        return std::nullopt;
    }
    if (screen->state == ScreenReading::State::idle && screen->streak < 2 &&
        before == SessionState::working) {
        return SessionState::working;
    }
    return fromScreen(screen->state);
}

Own ownState(const Sources& sources, const Join::Memory& memory, Time now) {
    if (sources.withoutId) {
        return {.state = sources.withoutId->state};
    }
    if (sources.hook) {
        return ownStateOfHook(sources, memory.agreed, now);
    }
    return {.state = ownStateOfScreen(sources.screen, memory.agent)};
}

// Another source of the terminal's state: a record with an id, or another session.
struct Secondary {
    std::string key;
    SessionState state;
    bool stale;
    bool interrupted;
};

std::vector<Secondary> secondarySources(const Sources& sources, const Join::Sighting& sighting) {
    std::vector<Secondary> secondaries;
    for (const auto& record : sources.records) {
        if (record.record->id) {
            secondaries.push_back({"record " + *record.record->id, record.state, false, false});
        }
    }
    for (std::size_t index = 1; index < sighting.sessions.size(); ++index) {
        const AgentSession& other = *sighting.sessions[index];
        bool stale = sighting.now - other.lastEvent >= Join::staleAfter && !sources.showsWork;
        secondaries.push_back({other.key().text(), other.state, stale, other.interrupted});
    }
    return secondaries;
}

std::optional<SessionState> mergedState(const std::vector<Secondary>& secondaries) {
    std::optional<SessionState> state;
    for (const auto& source : secondaries) {
        state = merged(state, source.state);
    }
    return state;
}

std::set<std::string> busyKeys(const std::vector<Secondary>& secondaries) {
    std::set<std::string> keys;
    for (const auto& source : secondaries) {
        if (isBusy(source.state)) {
            keys.insert(source.key);
        }
    }
    return keys;
}

// Work just finished: the terminal's own state went from busy to idle without an interruption
// (unless a record without an id gives it), or a busy secondary source did.
bool finishedWork(const Sources& sources, const Own& own, const std::vector<Secondary>& secondaries,
                  const Join::Memory& memory) {
    if (!sources.withoutId && isBusy(memory.agent) && own.state == SessionState::idle &&
        !own.interrupted) {
        return true;
    }
    return std::any_of(secondaries.begin(), secondaries.end(), [&](const Secondary& source) {
        return memory.busyWork.contains(source.key) && source.state == SessionState::idle &&
               !source.interrupted;
    });
}

// The done records that the terminal shows now, by key, with their update texts; a screen
// that reports done counts as one when no hook session is there.
std::map<std::string, std::string> currentDoneRecords(const Sources& sources) {
    std::map<std::string, std::string> current;
    for (const auto& record : sources.records) {
        if (record.record->state == "done") {
            current.emplace("record " + record.record->id.value_or(""),
                            record.record->updatedAt.value_or(""));
        }
    }
    if (!sources.hook && sources.screen && sources.screen->done) {
        current.emplace("screen", "");
    }
    return current;
}

Join::Verdict verdictOf(SessionState state, const Own& own,
                        const std::vector<Secondary>& secondaries, bool done) {
    switch (state) {
    case SessionState::blocked:
        return {AgentStatus::blocked, false};
    case SessionState::error:
        return {AgentStatus::error, false};
    case SessionState::idle:
        return {done ? AgentStatus::done : AgentStatus::idle, false};
    case SessionState::working:
        break;
    }
    bool fresh = (own.state == SessionState::working && !own.stale) ||
                 std::any_of(secondaries.begin(), secondaries.end(), [](const Secondary& source) {
                     return source.state == SessionState::working && !source.stale;
                 });
    return {AgentStatus::working, !fresh};
}

} // namespace

std::int64_t Join::Memory::accounted(const SessionKey& session) const {
    auto known = completions.find(session);
    return known != completions.end() ? known->second : 0;
}

std::optional<Join::Verdict> Join::Memory::update(const Sighting& sighting) {
    Sources sources = sourcesOf(sighting);
    followHook(sources.hook, sources.screen);
    Own own = ownState(sources, *this, sighting.now);
    std::vector<Secondary> secondaries = secondarySources(sources, sighting);
    bool finished = finishedWork(sources, own, secondaries, *this);
    agent = own.state;
    busyWork = busyKeys(secondaries);

    std::optional<SessionState> state = merged(own.state, mergedState(secondaries));
    if (!state) {
        done = false;
        return std::nullopt;
    }
    bool idle = *state == SessionState::idle;
    bool newWork = accountCompletions(sighting.sessions, idle);
    newWork = takeDoneRecords(currentDoneRecords(sources)) || newWork;
    settleDone(idle, finished || newWork, sighting);
    return verdictOf(*state, own, secondaries, done);
}

void Join::Memory::followHook(const AgentSession* hook, const ScreenReading* screen) {
    if (!hook) {
        hookState.reset();
        agreed = false;
        return;
    }
    std::string state = hookStateOf(*hook);
    if (hookState != state) {
        hookState = std::move(state);
        agreed = false;
    }
    if (screen && screen->positive && fromScreen(screen->state) == hook->state) {
        agreed = true;
    }
}

bool Join::Memory::accountCompletions(const std::vector<const AgentSession*>& sessions, bool idle) {
    bool newWork = idle && std::any_of(sessions.begin(), sessions.end(), [&](const auto* s) {
                       return s->completions > accounted(s->key());
                   });
    // An idle session on a busy terminal keeps its old count: its completion stays pending
    // until the whole terminal is idle.
    std::map<SessionKey, std::int64_t> rebuilt;
    for (const AgentSession* session : sessions) {
        SessionKey key = session->key();
        bool counts = idle || session->state != SessionState::idle;
        std::int64_t count = counts ? session->completions : accounted(key);
        rebuilt.insert_or_assign(std::move(key), count);
    }
    completions = std::move(rebuilt);
    return newWork;
}

bool Join::Memory::takeDoneRecords(std::map<std::string, std::string> current) {
    if (!current.contains("screen")) {
        // Every new report of done by the screen counts again.
        acknowledged.erase("screen");
    }
    bool unseen = std::any_of(current.begin(), current.end(), [&](const auto& record) {
        auto seen = acknowledged.find(record.first);
        return seen == acknowledged.end() || seen->second != record.second;
    });
    doneRecords = std::move(current);
    return unseen;
}

void Join::Memory::settleDone(bool idle, bool newlyDone, const Sighting& sighting) {
    if (!idle) {
        done = false;
    } else if (newlyDone) {
        done = true;
        doneAt = sighting.readAt;
        for (const AgentSession* session : sighting.sessions) {
            doneAt = std::max(doneAt, session->lastChange);
        }
    }
    // A visible terminal is being looked at.
    if (sighting.terminal.visible) {
        acknowledged = doneRecords;
        if (sighting.readAt >= doneAt) {
            done = false;
        }
    }
}

} // namespace quorvane
