#pragma once

#include "AgentHooks/AgentSessions.h"

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane {

// Keeps the recent agent sessions in sessions.json so that the app goes on tracking them
// after it restarts. Dates are written as seconds since 2001-01-01 00:00:00 UTC and kept to
// the microsecond.
class SessionStore {
public:
    using Time = AgentSession::Time;

    // A sessions file that cannot be read or decoded; one sentence.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit SessionStore(std::filesystem::path file);

    // The application-support folder's "sessions.json".
    static std::filesystem::path standardFile();

    // The tracker of the file's sessions that are still running (an empty one when there is
    // no file). Throws Error when the file cannot be read or one record breaks the format;
    // the file is then set aside by the next save that writes.
    AgentSessions restore(Time now, const AgentSessions::IsAlive& isAlive);

    // Writes the recent sessions that have a process when they differ from what was last
    // written. `joined`: the sessions the terminal join placed on a tool's terminal;
    // `pending`: those it reports with a pending completion. Throws on a failed write, which
    // leaves the file as it was.
    void save(const std::map<SessionKey, AgentSession>& sessions,
              const std::set<SessionKey>& joined, const std::set<SessionKey>& pending, Time now);

    // By the text of each key, as the file holds them.
    const std::map<std::string, AgentSession>& written() const { return written_; }
    const std::filesystem::path& file() const { return file_; }

    // The file's JSON text of the records, and the records of a text (throws Error).
    static std::string encoded(const std::map<std::string, AgentSession>& records);
    static std::map<std::string, AgentSession> decoded(std::string_view text);

private:
    std::filesystem::path file_;
    std::map<std::string, AgentSession> written_;
    bool unreadable_ = false;
};

} // namespace quorvane
