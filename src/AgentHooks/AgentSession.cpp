/*
 * Derives a session's key, shown status and workspace id from its fields, and groups sessions by
 * terminal. The grouping sorts twice: latest change first to choose one session per process, then
 * by process start for the order handed out. Its result points at the caller's sessions, which
 * must outlive it.
 */
#include "AgentHooks/AgentSession.h"

#include <algorithm>
#include <limits>

namespace quorvane {

SessionKey AgentSession::key() const {
    return {agent, id};
}

AgentStatus AgentSession::status() const {
    switch (state) {
    case SessionState::working:
        return AgentStatus::working;
    case SessionState::blocked:
        return AgentStatus::blocked;
    case SessionState::error:
        return AgentStatus::error;
    case SessionState::idle:
        return unseen ? AgentStatus::done : AgentStatus::idle;
    }
    return AgentStatus::idle;
}

// Without an application the id still starts with the colon, as in ":/src".
std::string AgentSession::workspaceID() const {
    return (app ? app->bundleID : std::string()) + ":" + folder;
}

std::map<std::string, std::vector<const AgentSession*>>
sessionsByTTY(const std::vector<const AgentSession*>& sessions) {
    std::vector<const AgentSession*> latestFirst;
    latestFirst.reserve(sessions.size());
    for (const AgentSession* session : sessions) {
        if (session->tty) {
            latestFirst.push_back(session);
        }
    }
    // The loop below keeps the first session it meets for a process, so the latest must come
    // first. The key settles equal times and makes the choice independent of input order.
    std::sort(latestFirst.begin(), latestFirst.end(),
              [](const AgentSession* a, const AgentSession* b) {
                  if (a->lastChange != b->lastChange) {
                      return a->lastChange > b->lastChange;
                  }
                  return a->key() > b->key();
              });

    std::map<std::string, std::vector<const AgentSession*>> byTTY;
    for (const AgentSession* session : latestFirst) {
        auto& list = byTTY[*session->tty];
        bool taken = std::any_of(list.begin(), list.end(), [&](const AgentSession* other) {
            // Sessions without a process count as one group, so a terminal keeps at most one of
            // them, beside those with a process.
            return session->process ? other->process == session->process : !other->process;
        });
        if (!taken) {
            list.push_back(session);
        }
    }

    // Infinity puts a session without a process behind those with one.
    auto startOf = [](const AgentSession* session) {
        return session->process ? session->process->started
                                : std::numeric_limits<double>::infinity();
    };
    for (auto& [tty, list] : byTTY) {
        std::sort(list.begin(), list.end(), [&](const AgentSession* a, const AgentSession* b) {
            if (startOf(a) != startOf(b)) {
                return startOf(a) < startOf(b);
            }
            if (a->started != b->started) {
                return a->started < b->started;
            }
            return a->key() < b->key();
        });
    }
    return byTTY;
}

} // namespace quorvane
