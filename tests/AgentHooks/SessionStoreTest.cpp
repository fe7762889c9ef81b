/*
 * Checks the file that carries sessions across a restart: its text form, what is accepted on
 * reading, and how saving and restoring treat the file on disk. The first two tests work on text
 * through encoded and decoded, the others on a SessionStore with a path in a temporary home. A
 * store remembers what it last read or wrote, so the order of restore and save on one object
 * matters: saving the same content twice writes once, and an unreadable file is set aside when
 * there are sessions to write. A restart is played by a second store on the same path.
 */
#include "AgentHooks/SessionStore.h"

#include "AgentHooks/SessionFixture.h"
#include "Support/FileText.h"
#include "Support/TempHome.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

using namespace quorvane::testing;

// A session with every optional field set and dates with microseconds.
AgentSession fullSession() {
    // The values are picked to make losses visible: fractions down to the last microsecond, a
    // folder with a letter outside ASCII, two roots in order and a negative pid.
    return AgentSession{
        .agent = "Claude Code",
        .id = "s1",
        .state = SessionState::blocked,
        .app = AppRef{"code", "Visual Studio Code"},
        .tty = "pts/3",
        .folder = "/work/ü project",
        .roots = {"/work/a", "/work/b"},
        .process = AgentProcess{-5, 1767225600.123456},
        .started = at(1.000001),
        .lastEvent = at(900.5),
        .lastChange = at(800.25),
        .stateSince = at(700.000007),
        .completions = 3,
        .interrupted = true,
        .unseen = true,
        .quietSince = at(850.75),
    };
}

TEST(SessionStoreTest, RoundTripKeepsEveryField) {
    AgentSession full = fullSession();
    // The counterpart with the optional members unset. Folder and roots are emptied as well, and
    // have to come back empty and not as missing.
    AgentSession bare = full;
    bare.id = "s2";
    bare.app.reset();
    bare.tty.reset();
    bare.process.reset();
    bare.quietSince.reset();
    bare.folder = "";
    bare.roots = {};
    std::map<std::string, AgentSession> records{{full.key().text(), full},
                                                {bare.key().text(), bare}};
    std::string text = SessionStore::encoded(records);
    EXPECT_EQ(SessionStore::decoded(text), records);
    // Start times exactly, not only within the tolerance of process comparisons.
    EXPECT_EQ(SessionStore::decoded(text).at(full.key().text()).process->started,
              full.process->started);

    auto json = nlohmann::json::parse(text);
    // The text is one line with no blank after a key's colon. The second search looks for a quote,
    // a colon and a space together, so blanks within values do not trip it.
    EXPECT_EQ(text.find_first_of("\n\t"), std::string::npos);
    EXPECT_EQ(text.find("\": "), std::string::npos);
    // Unset members are left out of the text and not written as null, although null is accepted on
    // reading.
    EXPECT_FALSE(json["Claude Code/s2"].contains("app"));
    EXPECT_FALSE(json["Claude Code/s2"].contains("quietSince"));
    // Dates count from 2001-01-01.
    EXPECT_DOUBLE_EQ(json["Claude Code/s1"]["started"].get<double>(),
                     1767225601.000001 - 978307200);
    EXPECT_EQ(json["Claude Code/s1"]["state"], "blocked");
    EXPECT_EQ(json["Claude Code/s1"]["process"]["pid"], -5);
}

TEST(SessionStoreTest, RecordsThatBreakTheFormatRejectTheFile) {
    // A valid record made by the encoder serves as the pattern, and each case alters a copy of it,
    // so a refusal can be put down to that one change.
    auto good = nlohmann::json::parse(SessionStore::encoded({{"Claude Code/s1", fullSession()}}));
    const auto& record = good["Claude Code/s1"];
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool accepted;
    };
    // The pid 4294967296 is 2 to the power of 32, which would turn into 0 if cut to 32 bits. With
    // a clock of 64-bit nanoseconds, which ends about 9.22e9 seconds after 1970, the date 7.9e9
    // still fits, as 7.9e9 + 978307200 is about 8.88e9, while 1e11 does not.
    const Case cases[] = {
        {"unknown members are ignored", [](auto& r) { r["extra"] = 1; }, true},
        {"optional members may be null",
         [](auto& r) {
             r["app"] = nullptr;
             r["tty"] = nullptr;
         },
         true},
        {"missing unseen", [](auto& r) { r.erase("unseen"); }, false},
        {"null folder", [](auto& r) { r["folder"] = nullptr; }, false},
        {"unknown state", [](auto& r) { r["state"] = "done"; }, false},
        {"pid beyond 32 bits", [](auto& r) { r["process"]["pid"] = 4294967296; }, false},
        {"fractional completions", [](auto& r) { r["completions"] = 1.5; }, false},
        {"app without name", [](auto& r) { r["app"].erase("name"); }, false},
        {"a root that is no text", [](auto& r) { r["roots"] = {1}; }, false},
        {"a date that is text", [](auto& r) { r["lastEvent"] = "now"; }, false},
        {"a date 250 years on", [](auto& r) { r["lastEvent"] = 7.9e9; }, true},
        {"a date the clock cannot hold", [](auto& r) { r["lastEvent"] = 1e11; }, false},
        {"a quiet time the clock cannot hold", [](auto& r) { r["quietSince"] = -9e12; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json changed = record;
        c.change(changed);
        // The altered record sits beside an untouched one: a broken record has to reject the whole
        // file, and an accepted one must leave both.
        nlohmann::json file{{"Claude Code/s1", changed}, {"Claude Code/s2", record}};
        if (c.accepted) {
            EXPECT_EQ(SessionStore::decoded(file.dump()).size(), 2u);
        } else {
            EXPECT_THROW(SessionStore::decoded(file.dump()), SessionStore::Error);
        }
    }
    // A wrong top level and a text that breaks off both surface as the store's own error type, so
    // a caller need not know the JSON library's exceptions.
    EXPECT_THROW(SessionStore::decoded("[]"), SessionStore::Error);
    EXPECT_THROW(SessionStore::decoded("{"), SessionStore::Error);
    try {
        nlohmann::json changed = record;
        changed.erase("unseen");
        SessionStore::decoded(nlohmann::json{{"Claude Code/s1", changed}}.dump());
    } catch (const SessionStore::Error& error) {
        EXPECT_STREQ(error.what(), "The session \"Claude Code/s1\" in sessions.json has no "
                                   "\"unseen\".");
    }
}

// Gives each test its own home and a store path inside it that holds no file yet. Time stands
// still at now, so ages are exact.
class SessionStoreFileTest : public ::testing::Test {
protected:
    TempHome home;
    // Has to stay below home, as members are initialised in the order of their declaration and
    // this one reads home.path().
    std::filesystem::path file = home.path() / "support" / "sessions.json";
    Time now = at(1000);

    // Starts from fullSession, so tty pts/3, pid -5, completions 3 and unseen true are still set,
    // and the saving rules act on them. The last event is now, so age can't be the reason for
    // leaving the session out.
    AgentSession running(std::string id, SessionState state) {
        AgentSession session = fullSession();
        session.id = std::move(id);
        session.state = state;
        session.app.reset();
        session.lastEvent = now;
        return session;
    }
};

TEST_F(SessionStoreFileTest, SavesOnlyChangesAndRecentSessionsWithAProcess) {
    SessionStore store(file);
    // A missing file is no error and gives an empty tracker.
    EXPECT_EQ(store.restore(now, alwaysAlive), AgentSessions());

    AgentSession kept = running("kept", SessionState::working);
    AgentSession old = running("old", SessionState::working);
    // One second more than a day, which is 86400 seconds, and so too old to be saved.
    old.lastEvent = now - std::chrono::seconds(86401);
    AgentSession none = running("none", SessionState::working);
    none.process.reset();
    std::map<SessionKey, AgentSession> sessions{
        {kept.key(), kept}, {old.key(), old}, {none.key(), none}};
    // The two sets are the sessions joined to a terminal and those with a pending completion. Both
    // are empty here, so the sessions' own fields decide.
    store.save(sessions, {}, {}, now);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Reading and writing for the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    AgentSession saved = kept;
    saved.completions = 0; // a working terminal session has no pending completion
    EXPECT_EQ(SessionStore::decoded(fileText(file)),
              (std::map<std::string, AgentSession>{{kept.key().text(), saved}}));

    // The same sessions again: the file is not written.
    std::filesystem::remove(file);
    // The file was removed behind the store's back. The store compares with what it last wrote and
    // not with the disk, so a file that reappeared would mean a needless write.
    store.save(sessions, {}, {}, now);
    EXPECT_FALSE(std::filesystem::exists(file));

    // Only the old session dropped out: the file is written without it.
    sessions.erase(kept.key());
    store.save(sessions, {}, {}, now);
    // The sessions left are the one that is too old and the one without a process, and neither is
    // saved. Going from one record to none is still a change, so an empty object is written.
    EXPECT_EQ(fileText(file), "{}");
}

TEST_F(SessionStoreFileTest, PendingCompletionsOfTerminalSessions) {
    SessionStore store(file);
    AgentSession idle = running("idle", SessionState::idle);
    // These fields contradict the expected result on purpose: for a joined idle session the
    // pending set decides, so 7 and false are to become 1 and true.
    idle.unseen = false;
    idle.completions = 7;
    AgentSession working = running("working", SessionState::working);
    working.completions = 4;
    working.unseen = true;
    AgentSession elsewhere = running("elsewhere", SessionState::idle); // not joined: own unseen
    elsewhere.completions = 2;
    elsewhere.unseen = true;
    AgentSession inApp = running("app", SessionState::idle);
    inApp.tty.reset();
    inApp.completions = 9;
    std::map<SessionKey, AgentSession> sessions{{idle.key(), idle},
                                                {working.key(), working},
                                                {elsewhere.key(), elsewhere},
                                                {inApp.key(), inApp}};
    std::set<SessionKey> joined{idle.key(), working.key()};

    store.save(sessions, joined, {idle.key()}, now);
    auto saved = SessionStore::decoded(fileText(file));
    EXPECT_EQ(saved.at(idle.key().text()).completions, 1);
    EXPECT_TRUE(saved.at(idle.key().text()).unseen);
    // A joined session that is still working has nothing pending, so its 4 becomes 0, while its
    // own unseen mark is kept.
    EXPECT_EQ(saved.at(working.key().text()).completions, 0);
    EXPECT_TRUE(saved.at(working.key().text()).unseen);
    // Not joined to a terminal, so its own unseen mark stands for one pending completion, and its
    // count of 2 is not used.
    EXPECT_EQ(saved.at(elsewhere.key().text()).completions, 1);
    // Without a tty the session is saved as it is, with its 9 completions.
    EXPECT_EQ(saved.at(inApp.key().text()), inApp);

    // Nothing but the pending set differs from the save before. That alone changes the content, so
    // the file is written again, now with 0 and seen.
    store.save(sessions, joined, {}, now);
    saved = SessionStore::decoded(fileText(file));
    EXPECT_EQ(saved.at(idle.key().text()).completions, 0);
    EXPECT_FALSE(saved.at(idle.key().text()).unseen);
}

TEST_F(SessionStoreFileTest, RestoreDropsWhatNoLongerRuns) {
    SessionStore store(file);
    AgentSession live = running("live", SessionState::working);
    AgentSession dead = running("dead", SessionState::working);
    dead.process->pid = 7;
    AgentSession moved = running("moved", SessionState::working);
    // The session "moved" is stored under the key of "other", so the file gets a record whose key
    // and content disagree. It is dropped on restore although its process counts as running.
    store.save({{live.key(), live}, {dead.key(), dead}, {{"Claude Code", "other"}, moved}}, {}, {},
               now);

    SessionStore restarted(file);
    // The process check answers no for pid 7 and yes for the others, which singles out the session
    // "dead".
    auto tracker = restarted.restore(now, [](std::int32_t pid, double) { return pid != 7; });
    EXPECT_EQ(tracker.sessions().size(), 1u);
    EXPECT_TRUE(tracker.sessions().contains(live.key()));
    // A restored session is listed as unclaimed, with the time of the restore.
    EXPECT_EQ(tracker.unclaimed().at(live.key()), now);
    // Keeps the three records that were read and not just the restored one. That difference is
    // what makes the next save write the file.
    EXPECT_EQ(restarted.written().size(), 3u);
    // The next save writes the file without the records it did not restore.
    restarted.save(tracker.sessions(), {}, {}, now);
    EXPECT_EQ(SessionStore::decoded(fileText(file)).size(), 1u);
}

TEST_F(SessionStoreFileTest, AnUnreadableFileIsSetAsideNotLost) {
    std::filesystem::create_directories(file.parent_path());
    // Valid JSON, but the record lacks nearly all required members, so the decoder refuses it and
    // not the JSON parser.
    nlohmann::json bad{{"Claude Code/s1", {{"agent", "Claude Code"}}}};
    std::ofstream(file) << bad.dump();
    SessionStore store(file);
    EXPECT_THROW(store.restore(now, alwaysAlive), SessionStore::Error);
    // The failed restore by itself leaves the file where it is.
    EXPECT_EQ(fileText(file), bad.dump());
    // Nothing to write: the file stays.
    store.save({}, {}, {}, now);
    EXPECT_EQ(fileText(file), bad.dump());
    // The first save with sessions keeps the old file beside the new one.
    AgentSession live = running("live", SessionState::working);
    store.save({{live.key(), live}}, {}, {}, now);
    EXPECT_EQ(SessionStore::decoded(fileText(file)).size(), 1u);
    // The old content moves to the same name with .unreadable added, byte for byte.
    EXPECT_EQ(fileText(file.string() + ".unreadable"), bad.dump());
}

TEST_F(SessionStoreFileTest, AFolderInThePlaceOfTheFileIsSetAside) {
    // Creates a folder at the very path of the file, so the path exists but can't be read as a
    // file.
    std::filesystem::create_directories(file);
    SessionStore store(file);
    try {
        store.restore(now, alwaysAlive);
        ADD_FAILURE() << "no error";
    } catch (const SessionStore::Error& error) {
        EXPECT_EQ(std::string(error.what()), "Can't read " + file.string() + ": a folder.");
    }
    AgentSession live = running("live", SessionState::working);
    // No file can take the path while the folder holds it, so the save has to move the folder away
    // first.
    store.save({{live.key(), live}}, {}, {}, now);
    EXPECT_EQ(SessionStore::decoded(fileText(file)).size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(file.string() + ".unreadable"));
}

TEST_F(SessionStoreFileTest, AFailedSaveLeavesThePreviousFileWhole) {
    SessionStore store(file);
    AgentSession first = running("first", SessionState::working);
    store.save({{first.key(), first}}, {}, {}, now);
    std::string before = fileText(file);

    // A file size limit makes the write of the longer content fail.
    AgentSession second = running("second", SessionState::working);
    std::map<SessionKey, AgentSession> both{{first.key(), first}, {second.key(), second}};
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a write goes over the limit. Ignored, it lets
    // the write fail with an error that the store can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Ten bytes more than the file with one session, so the text with two sessions can't fit. The
    // hard limit keeps its value, which allows the soft one to be raised again afterwards.
    rlimit small{before.size() + 10, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // A check that lets the test go on, since the limit holds for the whole process and has to be
    // lifted whatever the outcome.
    EXPECT_ANY_THROW(store.save(both, {}, {}, now));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(fileText(file), before);
    // Counts the entries of the folder: just the sessions file, with no half-written file left
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    // The next save tries again.
    store.save(both, {}, {}, now);
    // A failed save does not count as written. If it did, this save of the same sessions would be
    // skipped as unchanged and the file would still hold one.
    EXPECT_EQ(SessionStore::decoded(fileText(file)).size(), 2u);
}

} // namespace
} // namespace quorvane
