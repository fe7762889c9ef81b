/*
 * Builds a config folder under a temporary home, runs ConfigFolder over it, and compares the
 * status JSON, the written status file and the diagnostics text with exact expected values. The
 * check's outcome and the plugins' reports go in together, and StatusFile turns them into one
 * value that update may write. Time is passed in as an argument, never slept through. Each check
 * steps the fixture's clock by a second, so the order of calls decides which timestamps a test
 * must expect.
 */
#include "DeckEngine/Folder/StatusFile.h"

#include "Platform/FileBytes.h"
#include "Platform/Log.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reports = std::map<std::string, PluginHost::Report>;

// With the defaults the report carries a state and nothing else. A test that needs lastRun or
// stderr sets them on the result.
PluginHost::Report report(PluginHost::State state, std::optional<std::string> error = {},
                          std::vector<std::string> problems = {}) {
    PluginHost::Report made;
    made.state = state;
    made.error = std::move(error);
    made.problems = std::move(problems);
    return made;
}

// Missing parent folders are made first, since an ofstream can't create them. A second write to
// the same path replaces the old text. The stream is a temporary, so the bytes are flushed and the
// file is closed when the statement ends, before a check reads it.
void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// GoogleTest makes a new fixture for each test, so files, clock and built-in manifests start
// afresh every time.
class StatusFileTest : public ::testing::Test {
protected:
    // Each call makes a new ConfigFolder, so a result never depends on a deck that loaded in an
    // earlier call. If check yields nothing, value() throws and the test fails there.
    ConfigFolder::Outcome outcome() {
        ConfigFolder config(folder, std::nullopt);
        // The step comes before the check: the first outcome is stamped 03:04:06 while the clock
        // started at 03:04:05.
        now += 1s;
        return config.check(builtIns, now).value();
    }
    // Takes the value straight from statusValue, without a file, so the limits on writing play no
    // part.
    Value status(const Reports& reports = {}) {
        return StatusFile::statusValue(outcome(), reports, std::nullopt, std::nullopt);
    }

    testing::TempHome home;
    // Must stay below home: members are initialised in the order they are declared, and this one
    // reads home.path().
    fs::path folder = home.path() / ".config/quorvane";
    // The version given here comes back in the "replaces" text, as in "Quorvane's built-in tmux
    // 1.0".
    std::vector<PluginManifest> builtIns = PluginManifest::builtInManifests("1.0");
    // This is 2026-01-02T03:04:05Z, the base of the times in the expected texts.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1767323045);
};

TEST_F(StatusFileTest, AnOrderlyFolderHasNoPluginOrKeyEntries) {
    // The folder has no deck.json, which is no error: the deck counts as loaded and a note says
    // why the default shows. "plugins" stays as an empty object, while "keys" is left out.
    Value value = StatusFile::statusValue(outcome(), {}, Value(Value::Object{{"n", 1}}), "tmux");
    EXPECT_EQ(value.jsonText(),
              R"({"agents":{"n":1},"checked":"2026-01-02T03:04:06.000Z","deckShows":"tmux",)"
              R"("errors":[],"loaded":true,"note":"There's no deck.json, so the default deck )"
              R"(shows.","plugins":{},"warnings":[]})");
}

// Covers the reasons for an entry: switched off (rex), defined in deck.json (mine), a folder of
// its own (weather), a folder in place of a built-in (tmux), a folder that doesn't load (herdr),
// and a built-in with a failing report (agents). The other built-ins have no entry.
TEST_F(StatusFileTest, PluginEntries) {
    // The bare number 3600 is seconds and comes out as "1h". No report is given for mine, so its
    // state is "starting".
    write(folder / "deck.json", R"({ plugins: { rex: false, mine: { run: ["m"], every: 3600 } },
                                     pages: { home: [] } })");
    write(folder / "plugins/weather/plugin.json5",
          R"({ protocol: 1, version: "2", run: ["w"], every: 300 })");
    write(folder / "plugins/tmux/plugin.json5", R"({ protocol: 1, run: ["t"], every: 45 })");
    // Protocol 2 is refused, so the state is "failed" without any report, and the note says that
    // the built-in runs meanwhile.
    write(folder / "plugins/herdr/plugin.json5", "{ protocol: 2 }");
    PluginHost::Report failed = report(PluginHost::State::failed, "x: exit 1", {"p"});
    // Read before status() steps the clock, so lastRun ends in :05 and not :06.
    failed.lastRun = now;
    failed.stderr = {"oops"};
    // Both plugins get the same report, yet their entries differ: weather shows lastRun, and the
    // built-in agents doesn't.
    Value value = status({{"weather", failed}, {"agents", failed}});
    EXPECT_EQ(value.member("plugins").jsonText(true), R"({
  "agents": {
    "error": "x: exit 1",
    "problems": [
      "p"
    ],
    "source": "built in",
    "state": "failed",
    "stderr": [
      "oops"
    ]
  },
  "herdr": {
    "note": "Quorvane's built-in herdr runs until this loads",
    "problems": [
      "protocol: write protocol: 1, the version of plugins this Quorvane runs"
    ],
    "source": "~/.config/quorvane/plugins/herdr",
    "state": "failed"
  },
  "mine": {
    "every": "1h",
    "source": "deck.json",
    "state": "starting"
  },
  "rex": {
    "source": "built in",
    "state": "off"
  },
  "tmux": {
    "every": "45s",
    "replaces": "Quorvane's built-in tmux 1.0",
    "source": "~/.config/quorvane/plugins/tmux",
    "state": "starting"
  },
  "weather": {
    "error": "x: exit 1",
    "every": "5m",
    "lastRun": "2026-01-02T03:04:05.000Z",
    "problems": [
      "p"
    ],
    "source": "~/.config/quorvane/plugins/weather",
    "state": "failed",
    "stderr": [
      "oops"
    ],
    "version": "2"
  }
})");
}

TEST_F(StatusFileTest, KeyEntriesAndNotes) {
    // This name matches a ready-made key that Quorvane brings, so its entry gains "replaces". The
    // name extra matches none and lists just its file.
    write(folder / "keys/workspace.json5", "{}");
    write(folder / "keys/extra.json5", "{}");
    // The press list keeps this deck from loading. The plain deck written further down loads
    // beside the same key files.
    write(folder / "deck.json", R"({ pages: { home: [{ press: ["nope.x", "tmux.focus"] }] } })");
    Value value = status();
    EXPECT_EQ(value.member("keys").jsonText(),
              R"({"extra":{"file":"~/.config/quorvane/keys/extra.json5"},"workspace":{"file":)"
              R"("~/.config/quorvane/keys/workspace.json5","replaces":"Keys/workspace.json5"}})");
    EXPECT_EQ(value.member("note"),
              Value("The phones keep showing the last deck that loaded, or the default deck if "
                    "none has."));
    EXPECT_EQ(value.member("loaded"), Value(false));

    ConfigFolder::Outcome loadedWithErrors = outcome();
    // Set by hand, because a new ConfigFolder has no earlier deck to keep. The errors stay in the
    // outcome, and errors together with loaded choose the other note.
    loadedWithErrors.loaded = true;
    EXPECT_EQ(
        StatusFile::statusValue(loadedWithErrors, {}, std::nullopt, std::nullopt).member("note"),
        Value("The deck loaded, but a plugin or ready-made key changed since and it no "
              "longer checks against them. The phones keep showing the deck as it loaded."));
    write(folder / "deck.json", R"({ pages: { home: [] } })");
    EXPECT_EQ(status().find("note"), nullptr);
}

TEST_F(StatusFileTest, WritesChangesOfOneCheckAtMostOnceASecond) {
    StatusFile file(folder / "deck.status.json");
    auto first = outcome();
    Reports reports;
    // Copied after outcome() stepped the clock. The offsets below all count from this first write.
    auto at = now;
    file.update(first, reports, std::nullopt, std::nullopt, at);
    auto written = readFileBytes(file.file());
    ASSERT_TRUE(written);
    // Keys are sorted, so "agents" would come ahead of "checked". With no agents value passed, it
    // is left out.
    EXPECT_TRUE(written->starts_with("{\n  \"checked\": ")) << *written;
    struct stat info {};
    ASSERT_EQ(::stat(file.file().c_str(), &info), 0);
    // The mask drops the file type bits. What remains says that the owner alone may read and write
    // the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    reports["weather"] = report(PluginHost::State::starting, "bad");
    write(folder / "plugins/weather/plugin.json5", R"({ protocol: 1, run: ["w"], every: 9 })");
    // Another outcome() would carry a new check time, which is written at once. Editing a copy
    // keeps the time and changes the content alone, the case that has to wait.
    auto changed = first;
    changed.catalog.manifests.emplace(
        "weather", PluginManifest::fromFolder(folder / "plugins/weather",
                                              R"({ protocol: 1, run: ["w"], every: 9 })"));
    file.update(changed, reports, std::nullopt, std::nullopt, at + 300ms);
    EXPECT_EQ(readFileBytes(file.file()), written);
    // One millisecond short of a second since the write at +0, so the change is still held back.
    file.update(changed, reports, std::nullopt, std::nullopt, at + 999ms);
    EXPECT_EQ(readFileBytes(file.file()), written);
    // Exactly one second is enough. The held change reaches the file through this later call,
    // which passes the same values again.
    file.update(changed, reports, std::nullopt, std::nullopt, at + 1s);
    auto later = readFileBytes(file.file());
    EXPECT_NE(later, written);
    EXPECT_NE(later->find("\"error\": \"bad\""), std::string::npos);

    // A new check is written at once, within the second; an equal value never again.
    auto next = changed;
    next.checked += 1s;
    file.update(next, reports, std::nullopt, std::nullopt, at + 1100ms);
    auto newest = readFileBytes(file.file());
    EXPECT_NE(newest, later);
    // With the file gone, a skipped write can be told from one that puts the same bytes back. Five
    // seconds have passed, so it is the equal value that stops the write, not the time limit.
    fs::remove(file.file());
    file.update(next, reports, std::nullopt, std::nullopt, at + 5s);
    EXPECT_FALSE(fs::exists(file.file()));
}

TEST_F(StatusFileTest, AFailedWriteIsTriedAgain) {
    fs::create_directories(folder);
    // A regular file can't hold deck.status.json, so the first update has no way to write.
    write(home.path() / "blocked", "a file where a folder should be");
    StatusFile file(home.path() / "blocked/deck.status.json");
    auto first = outcome();
    file.update(first, {}, std::nullopt, std::nullopt, now);
    fs::remove(home.path() / "blocked");
    // Same value, 100 ms later: had the failed attempt counted as a write, this call would be
    // skipped on both grounds. It also has to create the folder, as nothing is left at that path.
    file.update(first, {}, std::nullopt, std::nullopt, now + 100ms);
    EXPECT_TRUE(fs::exists(file.file()));
}

TEST_F(StatusFileTest, AFailedWriteIsLoggedWithItsFileOnce) {
    const fs::path target = folder / "deck.status.json";
    fs::create_directories(target); // a folder in the file's place: the rename fails
    std::vector<std::string> logged;
    // The observer holds a reference to logged, so the previous one is put back before the test
    // ends.
    auto previous = Log::setObserver([&](const Log::Entry& entry) {
        if (entry.level == Log::Level::error) {
            logged.push_back(entry.message);
        }
    });
    StatusFile file(target);
    file.update(outcome(), {}, std::nullopt, std::nullopt, now);
    Log::setObserver(std::move(previous));
    // Comparing the whole vector also proves that there was just one error entry.
    EXPECT_EQ(logged,
              std::vector<std::string>{"Can't write " + target.string() + ": Is a directory"});
}

TEST(StatusFileTextTest, SecondsAndTimes) {
    // The text uses the largest unit that divides the time evenly: 7200 is "2h" and 120 is "2m",
    // but 90 stays "90s" and 61 stays "61s". Hours are the largest unit, so 86400 is "24h". A
    // fraction stays in seconds.
    const std::pair<double, const char*> cases[] = {
        {7200, "2h"}, {3600, "1h"},  {120, "2m"},    {300, "5m"}, {90, "90s"},
        {45, "45s"},  {1.5, "1.5s"}, {86400, "24h"}, {61, "61s"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(StatusFile::secondsText(seconds), text) << seconds;
    }
    // The 7 milliseconds must be padded to three digits, as .007.
    auto at = std::chrono::system_clock::from_time_t(1767323045) + 7ms;
    EXPECT_EQ(StatusFile::timeText(at), "2026-01-02T03:04:05.007Z");
}

TEST_F(StatusFileTest, Diagnostics) {
    write(folder / "deck.json", R"({ plugins: { rex: false }, pages: { home: [] } })");
    // An empty manifest doesn't load. It counts as the 1 invalid plugin, and the deck still loads
    // with 0 errors.
    write(folder / "plugins/bad/plugin.json5", "{}");
    auto checked = outcome();
    // cmuxNightly has no report and so shows as starting. The two plugins reporting errors are
    // herdr, through its problems, and agents, through its error.
    Reports reports{{"tmux", report(PluginHost::State::running)},
                    {"cmux", report(PluginHost::State::running)},
                    {"herdr", report(PluginHost::State::stale, std::nullopt, {"p"})},
                    {"agents", report(PluginHost::State::failed, "e")}};
    // For a running plugin the value decides the wording: tmux says running: false and shows as
    // offline, while cmux shows as online with its 3 workspaces counted.
    std::map<std::string, Value> values{
        {"cmux",
         Value(Value::Object{{"running", true}, {"workspaces", Value(Value::Array{1, 2, 3})}})},
        {"tmux", Value(Value::Object{{"running", false}})}};
    EXPECT_EQ(checked.diagnostics(reports, values, std::nullopt),
              "Deck: loaded, 0 errors, 1 warnings\n"
              "Showing: none\n"
              "rex: off\n"
              "tmux: offline\n"
              "cmux: online (3 workspaces)\n"
              "cmuxNightly: starting\n"
              "herdr: stale\n"
              "agents: failed\n"
              "Plugins: 4 enabled, 2 reporting errors, 1 invalid");
    // Cuts out the second line of the text, from just after the first newline up to the next one.
    auto second = [&](const std::optional<std::string>& selected) {
        auto text = checked.diagnostics({}, {}, selected);
        auto start = text.find('\n') + 1;
        return text.substr(start, text.find('\n', start) - start);
    };
    EXPECT_EQ(second("cmuxNightly"), "Showing: cmuxNightly");
    // A name that isn't built in is shown as "custom", not by itself.
    EXPECT_EQ(second("myTool"), "Showing: custom");
}

} // namespace
} // namespace quorvane
