/*
 * Turns agent sessions into the JSON of sessions.json and back, and decides which of them are
 * worth keeping. Reading is strict: the first bad record makes restore reject the whole file, with
 * nothing taken from it. Saving drops old sessions, reduces the rest to what the file needs and
 * writes only when the result differs from written_. The two share written_, the records last read
 * or written, and unreadable_, which tells save to move a rejected file aside. Call restore before
 * the first save, or save compares with an empty map and replaces a file nobody has read.
 */
#include "AgentHooks/SessionStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/ClockTime.h"
#include "Platform/FileBytes.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

using Json = nlohmann::json;
using Time = SessionStore::Time;

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr std::int64_t referenceEpoch = 978307200;

// Subtracts the epoch in whole microseconds, so the final division is the only floating-point
// step. For example, 978307201.5 seconds since 1970 become 1500000 microseconds and then 1.5.
double encodeDate(Time time) {
    auto micro = std::chrono::round<std::chrono::microseconds>(time.time_since_epoch());
    return static_cast<double>(micro.count() - referenceEpoch * 1'000'000) / 1e6;
}

// None for a date that the clock cannot hold.
std::optional<Time> decodeDate(double seconds) {
    // Within the clock's range the microseconds fit a whole number; their exact count is then
    // checked again.
    if (!clockTime(std::chrono::duration<double>(seconds + referenceEpoch))) {
        return std::nullopt;
    }
    // Rounding undoes the division in encodeDate: a present-day date as a double is exact to about
    // 0.1 microseconds, so a whole number of microseconds comes back unchanged and save's
    // comparison with written_ can match.
    auto micro = std::chrono::microseconds(std::llround(seconds * 1e6)) +
                 std::chrono::seconds(referenceEpoch);
    return clockTime(micro);
}

// Reads one record; the messages name the member at fault.
struct RecordReader {
    // Both members are references, so a reader must not outlive the key and the JSON value it was
    // made from.
    const std::string& key;
    const Json& object;

    // An empty `problem` means the member is absent: fail("id", "") ends in: has no "id".
    // Otherwise `problem` is the whole phrase after "has".
    [[noreturn]] void fail(const std::string& member, const std::string& problem) const {
        throw SessionStore::Error("The session \"" + key + "\" in sessions.json has " +
                                  (problem.empty() ? "no \"" + member + "\"" : problem) + ".");
    }

    // A null counts as absent, so "tty": null leaves the terminal unset, and a required member
    // that is null is reported as missing. The result points into `object`.
    const Json* optional(const char* member) const {
        auto it = object.find(member);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    }

    const Json& required(const char* member) const {
        const Json* value = optional(member);
        if (value == nullptr) {
            fail(member, "");
        }
        return *value;
    }

    std::string text(const Json& value, const std::string& member) const {
        if (!value.is_string()) {
            fail(member, "a \"" + member + "\" that is not a text");
        }
        return value.get<std::string>();
    }

    double number(const Json& value, const std::string& member) const {
        if (!value.is_number()) {
            fail(member, "a \"" + member + "\" that is not a number");
        }
        double number = value.get<double>();
        // No date or start time lies this far off; dates must fit the clock as well.
        if (!std::isfinite(number) || std::fabs(number) > 1e13) {
            fail(member, "a \"" + member + "\" out of range");
        }
        return number;
    }

    // A number written with a fraction, even 1.0, is refused. `high` must not be negative, and
    // `low` must not be above 0, because it is not checked for unsigned values.
    std::int64_t integer(const Json& value, const std::string& member, std::int64_t low,
                         std::int64_t high) const {
        if (!value.is_number_integer()) {
            fail(member, "a \"" + member + "\" that is not a whole number");
        }
        // The JSON parser stores non-negative whole numbers as unsigned. Comparing those as
        // unsigned matters for 9223372036854775808 and above, which would turn negative as a
        // signed 64-bit number and pass the upper limit.
        bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                        : value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high;
        if (!fits) {
            fail(member, "a \"" + member + "\" out of range");
        }
        return value.get<std::int64_t>();
    }

    bool flag(const char* member) const {
        const Json& value = required(member);
        if (!value.is_boolean()) {
            fail(member, std::string("a \"") + member + "\" that is not true or false");
        }
        return value.get<bool>();
    }

    // Two limits apply in turn: the fixed one in number(), then the clock's own range in
    // decodeDate.
    Time date(const Json& value, const std::string& member) const {
        std::optional<Time> time = decodeDate(number(value, member));
        if (!time) {
            fail(member, "a \"" + member + "\" out of range");
        }
        return *time;
    }

    std::string text(const char* member) const { return text(required(member), member); }
    Time date(const char* member) const { return date(required(member), member); }

    // Stops at the first fault, so the order of the lines decides which one is reported. Members
    // it does not know are ignored.
    AgentSession read() const {
        // Without this check, find() would come up empty on a list or a text, and the message
        // would blame a missing "agent".
        if (!object.is_object()) {
            throw SessionStore::Error("The session \"" + key +
                                      "\" in sessions.json is not an object.");
        }
        AgentSession session;
        session.agent = text("agent");
        session.id = text("id");
        std::string state = text("state");
        auto parsed = sessionStateTexts.parse(state);
        if (!parsed) {
            fail("state", "the unknown state \"" + state + "\"");
        }
        session.state = *parsed;
        if (const Json* app = optional("app")) {
            if (!app->is_object()) {
                fail("app", "an \"app\" that is not an object");
            }
            // The nested reader keeps the session's key, so a fault inside "app" still names the
            // session it belongs to.
            RecordReader inner{key, *app};
            session.app = AppRef{inner.text("bundleID"), inner.text("name")};
        }
        if (const Json* tty = optional("tty")) {
            session.tty = text(*tty, "tty");
        }
        session.folder = text("folder");
        const Json& roots = required("roots");
        if (!roots.is_array()) {
            fail("roots", "\"roots\" that are not a list");
        }
        for (const auto& root : roots) {
            session.roots.push_back(text(root, "roots"));
        }
        if (const Json* process = optional("process")) {
            if (!process->is_object()) {
                fail("process", "a \"process\" that is not an object");
            }
            RecordReader inner{key, *process};
            // The limits passed to integer() are those of the target type, so the cast cannot
            // change the pid: 2147483648 is refused as out of range instead of wrapping to a
            // negative number.
            session.process = AgentProcess{
                static_cast<std::int32_t>(inner.integer(inner.required("pid"), "pid",
                                                        std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max())),
                inner.number(inner.required("started"), "started")};
        }
        session.started = date("started");
        session.lastEvent = date("lastEvent");
        session.lastChange = date("lastChange");
        session.stateSince = date("stateSince");
        session.completions = integer(required("completions"), "completions",
                                      std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max());
        session.interrupted = flag("interrupted");
        session.unseen = flag("unseen");
        if (const Json* quiet = optional("quietSince")) {
            session.quietSince = date(*quiet, "quietSince");
        }
        return session;
    }
};

// The counterpart of RecordReader::read: a member added here needs its line there too. Unset
// optional members are left out, which read treats like null.
Json recordJson(const AgentSession& session) {
    Json record = Json::object();
    record["agent"] = session.agent;
    record["id"] = session.id;
    record["state"] = std::string(sessionStateTexts.text(session.state));
    if (session.app) {
        record["app"] = {{"bundleID", session.app->bundleID}, {"name", session.app->name}};
    }
    if (session.tty) {
        record["tty"] = *session.tty;
    }
    record["folder"] = session.folder;
    record["roots"] = session.roots;
    if (session.process) {
        record["process"] = {{"pid", session.process->pid}, {"started", session.process->started}};
    }
    record["started"] = encodeDate(session.started);
    record["lastEvent"] = encodeDate(session.lastEvent);
    record["lastChange"] = encodeDate(session.lastChange);
    record["stateSince"] = encodeDate(session.stateSince);
    record["completions"] = session.completions;
    record["interrupted"] = session.interrupted;
    record["unseen"] = session.unseen;
    if (session.quietSince) {
        record["quietSince"] = encodeDate(*session.quietSince);
    }
    return record;
}

// A session without a process never counts as recent. The first comparison is needed because a
// last event in the future gives a negative age, which would pass the second. An age of exactly
// restorableFor still counts.
bool isRecent(const AgentSession& session, Time now) {
    return session.process && session.lastEvent <= now &&
           now - session.lastEvent <= AgentSessions::restorableFor;
}

} // namespace

SessionStore::SessionStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path SessionStore::standardFile() {
    return paths::applicationSupport() / "sessions.json";
}

std::string SessionStore::encoded(const std::map<std::string, AgentSession>& records) {
    Json json = Json::object();
    for (const auto& [key, session] : records) {
        json[key] = recordJson(session);
    }
    // Writes everything on one line. Bytes that are not valid UTF-8, as a folder name may hold,
    // become replacement characters; the library's default handler would throw and stop the save.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::map<std::string, AgentSession> SessionStore::decoded(std::string_view text) {
    // With exceptions off, bad JSON gives a discarded value, which is then reported as this
    // class's Error, the type restore catches.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        throw Error("sessions.json is not valid JSON.");
    }
    if (!json.is_object()) {
        throw Error("sessions.json does not hold an object of sessions.");
    }
    std::map<std::string, AgentSession> records;
    for (const auto& [key, value] : json.items()) {
        records.insert_or_assign(key, RecordReader{key, value}.read());
    }
    return records;
}

AgentSessions SessionStore::restore(Time now, const AgentSessions::IsAlive& isAlive) {
    removeLeftoverTemporaries(file_);
    FileRead read = readFile(file_);
    if (!read.bytes) {
        // A missing file is the normal first start, not a failure, so unreadable_ stays as it was
        // and the next save has nothing to move aside.
        if (read.failure == FileRead::Failure::missing) {
            return AgentSessions();
        }
        unreadable_ = true;
        throw Error("Can't read " + file_.string() + ": " + read.reason(maxFileBytes) + ".");
    }
    try {
        // The assignment happens only after every record has been decoded, so a throw leaves
        // written_ as it was.
        written_ = decoded(*read.bytes);
    } catch (const Error&) {
        unreadable_ = true;
        throw;
    }
    unreadable_ = false;
    // written_ keeps what the file holds, not what restoring makes of it. A session dropped there
    // therefore shows up as a difference at the next save and leaves the file.
    return AgentSessions::restoring(written_, now, isAlive);
}

void SessionStore::save(const std::map<SessionKey, AgentSession>& sessions,
                        const std::set<SessionKey>& joined, const std::set<SessionKey>& pending,
                        Time now) {
    std::map<std::string, AgentSession> kept;
    for (const auto& [key, session] : sessions) {
        if (!isRecent(session, now)) {
            continue;
        }
        // The changes below are meant for the file only; the caller's session stays as it is.
        AgentSession copy = session;
        if (copy.tty) {
            // For a joined session the terminal's report decides, for the others their own unseen
            // flag. A joined idle session with unseen set but no entry in `pending` is thus stored
            // with 0 completions and unseen false.
            bool isPending = joined.contains(key) ? pending.contains(key) : copy.unseen;
            bool idle = copy.state == SessionState::idle;
            // The count shrinks to 0 or 1, and to 0 for a session that is not idle, whose unseen
            // flag is kept. Sessions without a tty skip this block and keep their full count.
            copy.completions = idle && isPending ? 1 : 0;
            if (idle) {
                copy.unseen = isPending;
            }
        }
        kept.emplace(key.text(), std::move(copy));
    }
    // Comparing the reduced copies avoids needless writes: a pending count that goes from 3 to 5
    // is stored as 1 both times. An unreadable file also stays in place while there is nothing new
    // to write.
    if (kept == written_) {
        return;
    }
    std::filesystem::create_directories(file_.parent_path());
    // Encoding comes before the file is moved, so an exception here leaves the old file where it
    // is.
    std::string bytes = encoded(kept);
    if (unreadable_) {
        if (auto aside = moveUnreadableAside(file_)) {
            Log("agents").error("Moved the unreadable %{public}s aside to %{public}s", file_,
                                *aside);
        }
        unreadable_ = false;
    }
    writeFileAtomically(file_, bytes, 0600);
    // Reached only after a successful write. When the write throws, written_ still holds the old
    // records, so the next save sees the difference and tries again.
    written_ = std::move(kept);
}

} // namespace quorvane
