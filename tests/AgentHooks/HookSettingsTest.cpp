/*
 * Checks that our hook entries go into each agent's settings file and come out again with the
 * user's own content kept. Tests typically write a file under a temporary home, call connect()
 * with that home and the helper's path, and read bytes, mode and backup back from the disk before
 * disconnect() has to undo the change. isConnected() asks whether entries of ours are there in any
 * accepted form, isCurrent() whether they are what connect() would write now. The tests at the end
 * cover the shell command inside the entries: how it is recognised, and what it does when a shell
 * runs it.
 */
#include "AgentHooks/HookSettings.h"

#include "AgentHooks/HookCommand.h"
#include "AgentHooks/SettingsFile.h"
#include "Support/FileText.h"
#include "Support/RunProgram.h"
#include "Support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace quorvane {
namespace {

using testing::fileText;

namespace fs = std::filesystem;

// Missing parent folders are made and an existing file is overwritten. The explicit chmod makes
// the mode independent of the process's file mode mask and also applies it to a file that was
// there before.
void writeFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the mode changes. Binary mode keeps the bytes as given, which the byte for byte comparisons
    // rely on.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// stat follows links, so for a link this is the mode of its target. The zeroed struct makes a path
// that can't be read give 0, which no test expects.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits: a regular file with 0100640 gives 0640.
    return info.st_mode & 07777;
}

std::string fixture(const std::string& name) {
    return fileText(fs::path(QUORVANE_TEST_DATA) / "AgentHooks/settings" / (name + ".json"));
}

// An id that isn't in the list gives the Gemini settings instead of an error, so a new test must
// spell its id exactly as the agent entry does.
const HookSettings& settingsFor(std::string_view id) {
    for (const HookSettings& entry : HookSettings::all()) {
        if (entry.agent.id == id) {
            return entry;
        }
    }
    return HookSettings::gemini();
}

// The framework builds a new object for each test, so each one starts with its own home. These
// tests put no helper at hook(): installing and checking entries needs only its path.
class HookSettingsFiles : public ::testing::Test {
protected:
    fs::path home() const { return home_.path(); }
    fs::path hook() const { return HookSettings::link(home()); }
    HookSettings::Install install() const { return {.home = home(), .hook = hook()}; }

    testing::TempHome home_;
};

// Other tools' entries, unknown keys, key order and number texts survive an install and a
// removal byte for byte; the backup is the first original; the file keeps its mode.
TEST_F(HookSettingsFiles, InstallAndRemoveKeepEverythingElse) {
    // The agents share one home here, so each round also runs with the files and backups of the
    // earlier agents in place.
    for (const char* id : {"claude", "codex", "cursor", "copilot", "agy"}) {
        const HookSettings& entry = settingsFor(id);
        fs::path file = home() / entry.file;
        std::string original = fixture(id);
        // 0640 differs from the 0644 that a new file gets under the common mask 022, so a rewrite
        // that forgot the mode would show.
        writeFile(file, original, 0640);

        entry.connect(install());
        std::string installed = fileText(file);
        // Without a real change here, the later comparison with the original would pass even if
        // neither call did anything.
        EXPECT_NE(installed, original) << id;
        EXPECT_EQ(modeOf(file), 0640u) << id;
        EXPECT_EQ(fileText(settingsFile::backupPath(file)), original) << id;
        EXPECT_TRUE(entry.isConnected(home())) << id;
        EXPECT_TRUE(entry.isCurrent(install())) << id;

        entry.connect(install());
        EXPECT_EQ(fileText(file), installed) << id << ": a second install changed the file";

        // disconnect() is given the home but no helper path, so it has to find our entries by
        // their content.
        entry.disconnect(home());
        EXPECT_EQ(fileText(file), original) << id;
        EXPECT_EQ(modeOf(file), 0640u) << id;
        EXPECT_FALSE(entry.isConnected(home())) << id;
        // Removal neither deletes the backup nor replaces it with the installed text.
        EXPECT_EQ(fileText(settingsFile::backupPath(file)), original) << id;
    }
}

TEST_F(HookSettingsFiles, AppendsItsEntryAfterTheUsersInEachEvent) {
    const HookSettings& claude = settingsFor("claude");
    writeFile(home() / claude.file, fixture("claude"));
    claude.connect(install());
    SettingsJSON root = parseSettingsJSON(fileText(home() / claude.file));
    // This and the references below point into root, which has to outlive them.
    const SettingsJSON& hooks = *root.member("hooks");
    std::vector<std::string> keys;
    for (const auto& member : *hooks.object()) {
        keys.push_back(member.key);
    }
    // The user's events keep their places; ours that were missing follow in event order.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"PostToolUse", "PreToolUse", "PreCompact", "Elicitation",
                                        "Notification", "PermissionRequest", "PostToolUseFailure",
                                        "SessionEnd", "Stop", "StopFailure", "UserPromptSubmit"}));
    const auto& postToolUse = *hooks.member("PostToolUse")->array();
    // Stops the test before index 1 is read. The user's entry is at 0 and ours comes after it.
    ASSERT_EQ(postToolUse.size(), 2u);
    // The second argument is the indentation of the line on which the value starts. It is left off
    // the first line and put before the others, so with four spaces the members stand at six and
    // the closing brace at four.
    EXPECT_EQ(writeSettingsJSON(postToolUse[1], "    "),
              "{\n      \"hooks\": [\n        {\n          \"type\": \"command\",\n"
              "          \"command\": \"" +
                  claude.hookCommand("PostToolUse", hook()) +
                  "\",\n          \"timeout\": 5\n        }\n      ]\n    }");
    // Numbers keep their written text. Passing through a double and back could turn 30.0 into 30.
    EXPECT_EQ(writeSettingsJSON(*root.member("cleanupPeriodDays")), "30.0");
    EXPECT_EQ(root.object()->at(4).key, "hooks"); // in its place
}

TEST_F(HookSettingsFiles, WritesEachFormatsEntryIntoANewFile) {
    ::umask(022);
    // One agent's expected output. The entries differ in key names ("bash", "timeoutSec"), in
    // nesting and in whether the root needs a "version".
    struct Case {
        const char* id;
        std::string entry;  // the entry of the first event, with COMMAND for the command
        const char* before; // the root's members before the container
    };
    const Case cases[] = {
        {"claude",
         "{\n      \"hooks\": [\n        {\n          \"type\": \"command\",\n          "
         "\"command\": COMMAND,\n          \"timeout\": 5\n        }\n      ]\n    }",
         ""},
        {"cursor", "{\n      \"command\": COMMAND,\n      \"timeout\": 5\n    }", "version"},
        {"copilot",
         "{\n      \"type\": \"command\",\n      \"bash\": COMMAND,\n      \"timeoutSec\": 5\n    "
         "}",
         "version"},
        {"agy",
         "{\n      \"type\": \"command\",\n      \"command\": COMMAND,\n      \"timeout\": 5\n    "
         "}",
         ""},
    };
    for (const auto& c : cases) {
        const HookSettings& entry = settingsFor(c.id);
        fs::path file = home() / entry.file;
        entry.connect(install());
        // A new file starts from 0666, and the mask 022 set above leaves 0644.
        EXPECT_EQ(modeOf(file), 0644u) << c.id;
        // There was no original, so there is nothing to back up.
        EXPECT_FALSE(fs::exists(settingsFile::backupPath(file))) << c.id;
        std::string text = fileText(file);
        EXPECT_TRUE(text.ends_with("}\n")) << c.id;
        SettingsJSON root = parseSettingsJSON(text);
        // The container alone makes one member; with "version" there are two. Being fatal, this
        // also guards back() below against an empty object.
        ASSERT_EQ(root.object()->size(), std::string(c.before).empty() ? 1u : 2u) << c.id;
        EXPECT_EQ(root.object()->back().key, entry.containerKey()) << c.id;
        if (!std::string(c.before).empty()) {
            EXPECT_EQ(writeSettingsJSON(*root.member("version")), "1") << c.id;
        }
        const SettingsJSON& container = *root.member(entry.containerKey());
        // Together with the loop below, this shows that each event of the agent has one key and
        // that each key holds one entry.
        ASSERT_EQ(container.object()->size(), entry.agent.events().size()) << c.id;
        for (const auto& member : *container.object()) {
            std::string expected = c.entry;
            // The search is case sensitive, so it passes over the lower-case "command" keys and
            // values and finds the 7 letter placeholder. The placeholder has no quotes around it
            // because escapeJSONString() supplies them.
            expected.replace(expected.find("COMMAND"), 7,
                             escapeJSONString(entry.hookCommand(member.key, hook())));
            ASSERT_EQ(member.value.array()->size(), 1u) << c.id;
            EXPECT_EQ(writeSettingsJSON(member.value.array()->front(), "    "), expected)
                << c.id << " " << member.key;
        }
    }
}

// Gemini's time-out is written as 5000 where the other formats write 5 for the same five seconds,
// and its hook object has a "name" between "type" and "command".
TEST_F(HookSettingsFiles, GeminiEntriesAreNamedAndTimedInMilliseconds) {
    const HookSettings& gemini = HookSettings::gemini();
    gemini.connect(install());
    SettingsJSON root = parseSettingsJSON(fileText(home() / gemini.file));
    // There are two levels named "hooks": the root's container of events, and inside each event's
    // first group the list that holds the hook object itself.
    const auto& hookObject = root.member("hooks")
                                 ->member("AfterAgent")
                                 ->array()
                                 ->front()
                                 .member("hooks")
                                 ->array()
                                 ->front();
    std::vector<std::string> keys;
    for (const auto& member : *hookObject.object()) {
        keys.push_back(member.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "name", "command", "timeout"}));
    EXPECT_EQ(writeSettingsJSON(*hookObject.member("timeout")), "5000");
    // The home was empty before, so it is what connect() wrote that makes Gemini count as
    // installed.
    EXPECT_EQ(HookSettings::installed(home()).back().agent.id, "gemini");
}

TEST_F(HookSettingsFiles, NewFilesFollowTheFileModeMask) {
    // The mask belongs to the whole process, so the old one is put back before the result is
    // checked. 0666 without the bits of 077 is 0600.
    mode_t old = ::umask(077);
    settingsFor("codex").connect(install());
    ::umask(old);
    EXPECT_EQ(modeOf(home() / ".codex/hooks.json"), 0600u);
}

TEST_F(HookSettingsFiles, FollowsALinkAndKeepsIt) {
    const HookSettings& claude = settingsFor("claude");
    fs::path target = home() / "dotfiles/claude/settings.json";
    writeFile(target, fixture("claude"), 0600);
    fs::create_directories(home() / ".claude");
    // A relative target counts from the link's own folder: ".." leaves .claude and arrives at the
    // home, where dotfiles lies.
    fs::create_symlink("../dotfiles/claude/settings.json", home() / claude.file);

    claude.connect(install());
    // Renaming a new file over this path would replace the link with a regular file, so the write
    // has to go to the target.
    EXPECT_TRUE(fs::is_symlink(home() / claude.file));
    EXPECT_TRUE(claude.isCurrent(install()));
    EXPECT_EQ(modeOf(target), 0600u);
    // The backup lies beside the link, where the agent's settings are expected, and not beside the
    // target in the user's dotfiles folder.
    EXPECT_EQ(fileText(home() / ".claude/settings.json.quorvane-backup"), fixture("claude"));
    EXPECT_FALSE(fs::exists(home() / "dotfiles/claude/settings.json.quorvane-backup"));
    claude.disconnect(home());
    EXPECT_EQ(fileText(target), fixture("claude"));
    EXPECT_TRUE(fs::is_symlink(home() / claude.file));
}

TEST_F(HookSettingsFiles, ResolvesUpToFifteenLinks) {
    writeFile(home() / "l0", "{}");
    // Each link points to the one numbered below it, so l15 reaches the file l0 after 15 hops and
    // l16 would need 16.
    for (int i = 1; i <= 16; ++i) {
        fs::create_symlink("l" + std::to_string(i - 1), home() / ("l" + std::to_string(i)));
    }
    EXPECT_EQ(settingsFile::resolveSymlinks(home() / "l15"), home() / "l0");
    EXPECT_THROW(
        {
            try {
                // The message names the path that was asked for, not the link at which the search
                // gave up.
                settingsFile::resolveSymlinks(home() / "l16");
            } catch (const std::exception& error) {
                EXPECT_EQ(std::string(error.what()),
                          "Can't read " + (home() / "l16").string() + ": too many links");
                // Thrown again so that the outer EXPECT_THROW sees it and checks its type as well
                // as the text.
                throw;
            }
        },
        std::runtime_error);
    // A missing path comes back unchanged instead of failing, which lets a first install create
    // the file there.
    EXPECT_EQ(settingsFile::resolveSymlinks(home() / "missing"), home() / "missing");
}

TEST_F(HookSettingsFiles, RefusesFilesItCannotEditAndLeavesThemAlone) {
    struct Case {
        const char* id;
        std::string text;
        std::string message;
    };
    // Byte positions in messages count from 0: in the text with the comment, the brace is byte 0,
    // the line break 1, two spaces are 2 and 3, and the slash is byte 4. 0xFF can't occur anywhere
    // in UTF-8.
    const Case cases[] = {
        {"codex", R"({"hooks": []})", "its hooks aren't an object"},
        {"codex", R"({"hooks": {"Stop": {"command": "x"}}})", "its Stop hooks aren't a list"},
        {"claude", "[1]", "it isn't a JSON object"},
        {"claude", "{\n  // my settings\n  \"model\": \"opus\"\n}", "expected \" at byte 4"},
        {"cursor", "{\"a\":\"\xFF\"}", "it isn't UTF-8 text"},
        {"agy", R"({"quorvane": {"enabled": false, "Stop": []}})",
         "the quorvane hook group is disabled in Antigravity"},
    };
    for (const auto& c : cases) {
        const HookSettings& entry = settingsFor(c.id);
        fs::path file = home() / entry.file;
        writeFile(file, c.text);
        try {
            entry.connect(install());
            ADD_FAILURE() << c.id << ": no error for " << c.text;
        } catch (const SettingsJSON::ParseError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.text;
        }
        // The refusal has to come before the first write: neither the settings nor a backup may
        // appear.
        EXPECT_EQ(fileText(file), c.text);
        EXPECT_FALSE(fs::exists(settingsFile::backupPath(file))) << c.text;
        fs::remove(file);
    }
}

// A settings path that leads to a folder or a pipe is neither read nor replaced.
TEST_F(HookSettingsFiles, RefusesASettingsPathThatIsNoFile) {
    const HookSettings& claude = settingsFor("claude");
    const fs::path file = home() / claude.file;
    fs::create_directories(file.parent_path());
    // Each function creates its obstacle at the same path. They return nothing, as a fatal
    // assertion inside a lambda requires.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { fs::create_directory(file); }, "a folder"},
        {[&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
    };
    for (const auto& [make, reason] : cases) {
        SCOPED_TRACE(reason);
        make();
        // The two questions answer false for such a path, while connect() reports the reason.
        // Opening a pipe for reading normally waits for a writer, so a check that opened it first
        // could hang here.
        EXPECT_FALSE(claude.isConnected(home()));
        EXPECT_FALSE(claude.isCurrent(install()));
        try {
            claude.connect(install());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Can't read " + file.string() + ": " + reason);
        }
        EXPECT_FALSE(fs::is_regular_file(file));
        EXPECT_FALSE(fs::exists(settingsFile::backupPath(file)));
        // Frees the path for the next case, since mkfifo fails if something is already there.
        fs::remove(file);
    }
}

TEST_F(HookSettingsFiles, ADisabledAntigravityGroupHoldsNothing) {
    const HookSettings& agy = settingsFor("agy");
    std::string command = agy.hookCommand("Stop", hook());
    // The command is one that we would write ourselves, yet with "enabled" false the group doesn't
    // count as connected.
    writeFile(home() / agy.file, R"({"quorvane": {"enabled": false, "Stop": [{"command": )" +
                                     escapeJSONString(command) + "}]}}");
    EXPECT_FALSE(agy.isConnected(home()));
}

TEST_F(HookSettingsFiles, ReplacesEntriesOfTheOlderFormAndOtherPaths) {
    const HookSettings& codex = settingsFor("codex");
    fs::path file = home() / codex.file;
    // The old command names another folder and has no test for the helper's presence. It shares
    // one group with a command of the user's, so the replacement must work on single hooks and not
    // on whole groups.
    writeFile(
        file,
        R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "'/old/place/quorvane-hook' codex Stop"}, {"type": "command", "command": "say done"}]}]}})");
    // The command's form makes it ours wherever the helper lies, but it isn't the command that
    // would be written now.
    EXPECT_TRUE(codex.isConnected(home()));
    EXPECT_FALSE(codex.isCurrent(install()));
    codex.connect(install());
    EXPECT_TRUE(codex.isCurrent(install()));
    EXPECT_EQ(fileText(file).find("/old/place"), std::string::npos);
    EXPECT_NE(fileText(file).find("say done"), std::string::npos);
}

TEST_F(HookSettingsFiles, IsCurrentOnlyWithExactlyOneCurrentEntryPerEvent) {
    const HookSettings& agy = settingsFor("agy");
    fs::path file = home() / agy.file;
    // Builds one Antigravity entry. The path and the time-out can be varied to make it out of date
    // in just one respect.
    auto entry = [&](const std::string& event, const fs::path& path, int timeout = 5) {
        return R"({"type": "command", "command": )" +
               escapeJSONString(agy.hookCommand(event, path)) +
               ", \"timeout\": " + std::to_string(timeout) + "}";
    };
    // Besides the good case these are: a second Stop entry, another helper path, no Stop entry, a
    // time-out of 7 instead of 5, and an entry of ours under an event that we don't use.
    const std::pair<std::string, bool> cases[] = {
        {"{\"PreInvocation\": [" + entry("PreInvocation", hook()) + "], \"Stop\": [" +
             entry("Stop", hook()) + "]}",
         true},
        {"{\"PreInvocation\": [" + entry("PreInvocation", hook()) + "], \"Stop\": [" +
             entry("Stop", hook()) + ", " + entry("Stop", hook()) + "]}",
         false},
        {"{\"PreInvocation\": [" + entry("PreInvocation", hook()) + "], \"Stop\": [" +
             entry("Stop", "/elsewhere/quorvane-hook") + "]}",
         false},
        {"{\"PreInvocation\": [" + entry("PreInvocation", hook()) + "]}", false},
        {"{\"PreInvocation\": [" + entry("PreInvocation", hook()) + "], \"Stop\": [" +
             entry("Stop", hook(), 7) + "]}",
         false},
        {"{\"PreInvocation\": [" + entry("PreInvocation", hook()) + "], \"Stop\": [" +
             entry("Stop", hook()) + "], \"Other\": [" + entry("Stop", hook()) + "]}",
         false},
    };
    for (const auto& [container, current] : cases) {
        writeFile(file, "{\"quorvane\": " + container + "}");
        EXPECT_EQ(agy.isCurrent(install()), current) << container;
    }
}

// Codex cuts the time-outs of its interrupt and session-end hooks to 3 s and warns at every
// start about a longer one; entries written with 5 s are out of date and get rewritten.
TEST_F(HookSettingsFiles, CodexEntriesTakeTheTimeOutsCodexAccepts) {
    const HookSettings& codex = settingsFor("codex");
    fs::path file = home() / codex.file;
    // Reads the file anew at each call and maps each event to the number text of its first hook's
    // time-out.
    auto timeouts = [&] {
        std::map<std::string, std::string> out;
        SettingsJSON root = parseSettingsJSON(fileText(file));
        for (const auto& [event, list] : *root.member("hooks")->object()) {
            const SettingsJSON& hook = list.array()->front().member("hooks")->array()->front();
            out[event] = std::get<SettingsJSON::Number>(hook.member("timeout")->value).literal;
        }
        return out;
    };
    codex.connect(install());
    const std::map<std::string, std::string> expected{
        {"Interrupt", "3"}, {"PermissionRequest", "5"}, {"PostToolUse", "5"}, {"SessionEnd", "3"},
        {"Stop", "5"},      {"UserPromptSubmit", "5"}};
    EXPECT_EQ(timeouts(), expected);
    EXPECT_TRUE(codex.isCurrent(install()));

    std::string written = fileText(file);
    std::string earlier = written;
    // Makes the file an install with 5 s everywhere would have written. Search text and
    // replacement are both 12 characters long, and a replaced spot no longer matches, so the
    // search can go on from the same position.
    for (std::size_t at = 0; (at = earlier.find("\"timeout\": 3", at)) != std::string::npos;) {
        earlier.replace(at, 12, "\"timeout\": 5");
    }
    // Proves that a time-out was really replaced; otherwise the checks below would look at an
    // unchanged file.
    ASSERT_NE(earlier, written);
    writeFile(file, earlier);
    EXPECT_TRUE(codex.isConnected(home()));
    EXPECT_FALSE(codex.isCurrent(install()));
    codex.connect(install());
    // The rewrite corrects the time-outs in place and gives the same bytes as the first install,
    // with no second set of entries.
    EXPECT_EQ(fileText(file), written);

    // Claude Code takes 5 s for every event.
    const HookSettings& claude = settingsFor("claude");
    for (const std::string& event : claude.agent.events()) {
        EXPECT_EQ(claude.timeoutSeconds(event), 5) << event;
    }
}

TEST_F(HookSettingsFiles, RemovesOnlyWhatItWrote) {
    const HookSettings& claude = settingsFor("claude");
    fs::path file = home() / claude.file;
    // The object stands on one line. Adding a member spreads it over several, and removal takes
    // out the member but doesn't restore the one-line layout.
    writeFile(file, "{\"a\": 1}");
    claude.connect(install());
    claude.disconnect(home());
    EXPECT_EQ(fileText(file), "{\n  \"a\": 1\n}\n"); // the "hooks" it added are gone

    writeFile(file, "{\"hooks\": {}, \"a\": 1}");
    // An existing backup is kept, so the one from the first half has to go for this half to start
    // afresh.
    fs::remove(settingsFile::backupPath(file));
    claude.connect(install());
    // The user's empty "hooks" is filled where it stands, before "a", and not added again at the
    // end.
    EXPECT_EQ(parseSettingsJSON(fileText(file)).object()->front().key, "hooks");

    // A file without our entries is not written, so it gets no backup.
    fs::path untouched = home() / settingsFor("codex").file;
    writeFile(untouched, "{\"hooks\":{\"Stop\":[]}}");
    settingsFor("codex").disconnect(home());
    EXPECT_EQ(fileText(untouched), "{\"hooks\":{\"Stop\":[]}}");
    EXPECT_FALSE(fs::exists(settingsFile::backupPath(untouched)));
    settingsFor("cursor").disconnect(home()); // no file: nothing to do
    EXPECT_FALSE(fs::exists(home() / settingsFor("cursor").file));
}

TEST_F(HookSettingsFiles, RemovingCopilotsLastEntriesDeletesItsFile) {
    const HookSettings& copilot = settingsFor("copilot");
    fs::path file = home() / copilot.file;
    copilot.connect(install());
    // Only "version" would be left, and a file with nothing else in it is deleted.
    copilot.disconnect(home());
    EXPECT_FALSE(fs::exists(file));
    // Clears the way for the backup check at the end; removing a file that doesn't exist is no
    // error.
    fs::remove(settingsFile::backupPath(file));

    // The same holds if the user's own file had only "version": it is deleted too, and its text
    // survives in the backup.
    writeFile(file, "{\"version\": 1}\n");
    copilot.connect(install());
    copilot.disconnect(home());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fileText(settingsFile::backupPath(file)), "{\"version\": 1}\n");
}

TEST_F(HookSettingsFiles, FindsThePresentAgents) {
    EXPECT_TRUE(HookSettings::installed(home()).empty());
    writeFile(home() / ".claude", "a plain file counts");
    fs::create_directories(home() / ".gemini/antigravity-ide");
    fs::create_directories(home() / ".cursor");
    std::vector<std::string> ids;
    for (const HookSettings& entry : HookSettings::installed(home())) {
        ids.push_back(entry.agent.id);
    }
    // The order is that of the settings list, not of creation: cursor was made last but comes
    // before agy. The .gemini folder alone doesn't make Gemini present.
    EXPECT_EQ(ids, (std::vector<std::string>{"claude", "cursor", "agy"}));
    // For Antigravity a plain file isn't enough, unlike .claude above: it needs one of its
    // folders.
    writeFile(home() / ".gemini/antigravity-cli", "not a folder");
    fs::remove(home() / ".gemini/antigravity-ide");
    EXPECT_FALSE(settingsFor("agy").isInstalled(home()));
}

// What hookCommand() writes must be recognised, and so must the plain older form. Extra words, a
// redirection, an unquoted path, another program name or a different case of the agent's id make
// it somebody else's command. In the guarded form the two paths may differ.
TEST(HookCommand, RecognisesOnlyWholeCommandsOfOurs) {
    const std::pair<std::string, bool> cases[] = {
        {hookCommand("claude", "Stop", "/home/u/.local/share/quorvane/quorvane-hook"), true},
        {hookCommand("cursor", "beforeSubmitPrompt", "/h/a b'c$d/quorvane-hook"), true},
        {"'/anywhere/quorvane-hook' codex Stop", true},
        {"'/it'\\''s/quorvane-hook' codex Stop", true},
        {"'/anywhere/quorvane-hook' codex Stop extra", false},
        {"'/anywhere/quorvane-hook' codex Stop > /tmp/log", false},
        {"/anywhere/quorvane-hook codex Stop", false},
        {"'/anywhere/quorvane-hooks' codex Stop", false},
        {"'/anywhere/quorvane-hook' Codex Stop", false},
        {"[ ! -x '/a/quorvane-hook' ] || exec '/b/quorvane-hook' gemini AfterAgent", true},
        {"[ ! -x '/a/quorvane-hook' ] || exec '/b/quorvane-hook' gemini AfterAgent; rm -rf ~",
         false},
        {"echo '/a/quorvane-hook' codex Stop", false},
    };
    for (const auto& [command, own] : cases) {
        EXPECT_EQ(isOwnHookCommand(command), own) << command;
    }
}

// The command runs for any home folder: spaces, quotes and "$" are quoted for the shell.
TEST(HookCommand, RunsTheHelperFromAnyHomeFolderOrDoesNothing) {
    testing::TempHome temp;
    fs::path home = temp.path() / "a b'c$d";
    fs::path link = HookSettings::link(home);
    fs::path record = temp.path() / "arguments";
    // Runs the text through a real shell, as quoting errors show only there, and gives how it
    // ended together with its output.
    auto run = [&](const std::string& command) {
        testing::Ran ran = testing::runProgram({"/bin/sh", "-c", command});
        return std::pair{ran.ended, ran.output};
    };
    const std::string exited = "exit 0";
    std::string cursor = hookCommand("cursor", "beforeSubmitPrompt", link.string());
    std::string claude = hookCommand("claude", "Stop", link.string());
    // No helper exists yet. The command must still succeed, and for Cursor's prompt event it
    // prints the answer that lets the prompt continue.
    EXPECT_EQ(run(claude), (std::pair{exited, std::string()}));
    EXPECT_EQ(run(cursor), (std::pair{exited, std::string("{\"continue\":true}\n")}));

    writeFile(link, "#!/bin/sh\nprintf '%s|' \"$@\" > " + shellQuoted(record.string()) + "\n",
              0755);
    EXPECT_EQ(run(claude).first, exited);
    EXPECT_EQ(fileText(record), "claude|Stop|");
    EXPECT_EQ(run(cursor), (std::pair{exited, std::string()})); // the helper answers for itself
    EXPECT_EQ(fileText(record), "cursor|beforeSubmitPrompt|");

    // The installed entries under that home are recognised as ours and current.
    const HookSettings& codex = settingsFor("codex");
    codex.connect({.home = home, .hook = link});
    EXPECT_TRUE(codex.isConnected(home));
    EXPECT_TRUE(codex.isCurrent({.home = home, .hook = link}));
    // Takes the command from the written file, so that the quoting for the shell is tested after a
    // pass through JSON as well.
    std::string stop = *parseSettingsJSON(fileText(home / codex.file))
                            .member("hooks")
                            ->member("Stop")
                            ->array()
                            ->front()
                            .member("hooks")
                            ->array()
                            ->front()
                            .member("command")
                            ->string();
    EXPECT_EQ(run(stop).first, exited);
    EXPECT_EQ(fileText(record), "codex|Stop|");
}

} // namespace
} // namespace quorvane
