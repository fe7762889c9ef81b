#pragma once

#include "AgentHooks/AgentSessions.h"
#include "AgentHooks/FocusTarget.h"
#include "AgentHooks/SessionStore.h"
#include "App/BridgeState.h"
#include "App/HookLineQueue.h"
#include "Async/Lifetime.h"
#include "Async/Stream.h"
#include "Async/Task.h"
#include "DeckEngine/Language/Value.h"
#include "Desktop/Ancestor.h"
#include "Platform/Log.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

class HookSocketServer;

// The hook intake: listens on the hook socket, turns hook lines into agent sessions, keeps them
// in sessions.json, installs and removes the agents' hook entries, and is the built-in plugin
// "agents" that publishes the sessions running outside the terminal tools. Lives on the main
// actor.
class Agents {
public:
    using Time = std::chrono::system_clock::time_point;
    using Connection = BridgeState::Connection;

    // Where everything lives and what the desktop answers; tests replace what they need.
    struct Setup {
        std::filesystem::path home;
        std::filesystem::path socket;
        std::filesystem::path sessionsFile;
        // The hook helper program the stable link points at; none leaves the link alone.
        std::optional<std::filesystem::path> helper;
        std::function<Time()> clock;
        AgentSessions::IsAlive isAlive;
        // The desktop-entry id of the frontmost application, or none.
        std::function<Awaitable<std::optional<std::string>>()> frontmost;
        // Carries out a focus target.
        std::function<Awaitable<void>(FocusTarget)> open;
        std::chrono::steady_clock::duration tickPeriod = std::chrono::seconds(2);
        std::chrono::steady_clock::duration frontmostPeriod = std::chrono::seconds(1);

        // The real folders, the helper beside this executable, the real desktop.
        static Setup standard();
    };

    static constexpr std::size_t unplacedKept = 10;
    static constexpr std::size_t transcriptReadLimit = 262144;

    Agents(Executor executor, Setup setup);
    ~Agents();
    Agents(const Agents&) = delete;
    Agents& operator=(const Agents&) = delete;

    // Observable state; `onStateChange` runs after any of it changed.
    const std::vector<Connection>& connections() const { return connections_; }
    const std::optional<std::string>& problem() const { return problem_; }
    bool codexInDaemon() const { return codexInDaemon_; }
    bool listening() const { return listening_; }
    bool storageFailed() const { return storageFailed_; }
    std::function<void()> onStateChange;

    // Runs after each applied hook event and after each tick that dropped a session.
    std::function<void()> onChange;

    const AgentSessions& sessions() const { return sessions_; }

    // The sessions that the terminal join placed on a tool's terminal, and those of them whose
    // completion is pending; the next publish applies them.
    void setJoined(std::set<SessionKey> terminals, std::set<SessionKey> pendingCompletions);
    // The bundle ids of the applications that show their own agents; the next publish applies
    // them.
    void setClaimedApps(std::set<std::string> apps);

    // One hook line's bytes: queued, and taken in arrival order on the main actor, one line at
    // a time between the loop's other work. A line that finds the queue full is dropped, and
    // the number dropped is logged once the queue has run empty. Safe from any thread.
    void receiveLine(std::string_view bytes);
    // Takes one line now (the queue's step; tests call it directly).
    Awaitable<void> intake(std::string bytes);
    // Applies one hook event as placed, then runs `onChange`.
    void apply(const AgentEvent& event, const AgentSessions::Origin& origin, Time at);
    // An application came to the front.
    void appActivated(const std::string& bundleID);

    void refreshConnections();
    // Installs or removes this app's hook entries for the agent; failures go to `problem`.
    void setHooks(const std::string& agentID, bool on);

    // Applies the claims and yields the "agents" value when it changed.
    void publish();
    // Saves the sessions to sessions.json when they changed: once per main-loop pass, and at
    // the end, so that a burst of hook lines costs one write.
    void saveSessions();
    // A new stream of "agents" values; it gets the current value at once, and an earlier
    // stream gets nothing more.
    Stream<Value> values();
    // The plugin's perform: every action is focus.
    Awaitable<void> focus(Value argument);
    // The "agents" member of deck.status.json.
    Value report(const std::map<SessionKey, std::string>& joined) const;

    // The originator of a Codex transcript, read from its first line off the main actor: only
    // a regular file, opened without blocking, at most transcriptReadLimit bytes.
    Awaitable<std::optional<std::string>> codexOriginator(std::string transcript);

    const std::map<std::string, Time>& reports() const { return reports_; }
    const std::vector<std::string>& unplaced() const { return unplaced_; }
    const std::optional<Value>& published() const { return published_; }

private:
    using Weak = Lifetime<Agents>::Weak;

    void linkHook();
    void startListening();
    Value value(Time now) const;
    Value sessionValue(const AgentSession& session, const std::map<SessionKey, std::string>& joined,
                       const std::set<SessionKey>& elsewhere) const;
    void noteUnplaced(const AgentEvent& event, const std::optional<std::string>& originator,
                      Time now);
    void changed();
    static Awaitable<void> tickLoop(Weak weak);
    static void enqueue(const std::shared_ptr<HookLineQueue>& lines, const Weak& weak,
                        const Executor& executor, std::string line);
    static Awaitable<void> drainLines(Weak weak);
    void logDroppedLines();
    static Awaitable<void> frontmostLoop(Weak weak);

    // The sessions that a terminal tool shows, and the applications that show their own agents.
    struct Claimed {
        std::set<SessionKey> terminals;
        std::set<std::string> apps;
    };

    Executor executor_;
    Setup setup_;
    AgentSessions sessions_;
    Claimed claimed_;
    std::set<SessionKey> pendingCompletions_;
    Log log_{"agents"};
    SessionStore store_;
    std::vector<Connection> connections_;
    std::optional<std::string> problem_;
    bool codexInDaemon_ = false;
    bool listening_ = false;
    bool storageFailed_ = false;
    std::map<std::string, Time> reports_;
    std::vector<std::string> unplaced_;
    std::map<std::string, std::string> originators_;
    std::optional<Stream<Value>::Sink> continuation_;
    std::uint64_t continuationId_ = 0;
    std::optional<Value> published_;
    std::optional<std::string> frontmost_;
    std::shared_ptr<HookLineQueue> lines_ = std::make_shared<HookLineQueue>();
    // The tasks, the hook socket's lines and the plugin's stream hold the intake weakly.
    Lifetime<Agents> lifetime_{this};
    std::unique_ptr<HookSocketServer> socket_;
    Task<void> tick_;
    Task<void> frontmostWatch_;
};

} // namespace quorvane
