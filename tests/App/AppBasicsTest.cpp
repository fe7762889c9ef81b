/*
 * Checks four small parts of the app: plugin ids made from display names, the lock that keeps a
 * second copy from starting, how that lock behaves in a read-only folder, and the menu row made
 * from a plugin's value. The name and row tests go through tables of inputs and expected results.
 * The lock tests fork, because the question is what another process gets while this one holds the
 * lock.
 */
#include "App/InstanceLock.h"
#include "App/PluginNames.h"
#include "App/ToolStatus.h"
#include "DeckEngine/Language/Value.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Support/SmallDisk.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;

TEST(PluginNamesTest, DisplayNamesBecomeLowerCamelCaseIds) {
    // Spaces at the ends vanish and a run of them counts as one break between words. Case changes
    // reach beyond ASCII: É becomes é at the start, and ü becomes Ü at the start of the second
    // word.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"cmux Nightly", "cmuxNightly"}, {"Rex", "rex"},     {"tmux", "tmux"},
        {"  my  Tool x", "myToolX"},     {"", ""},           {"   ", ""},
        {"Éclair über", "éclairÜber"},   {"herdr", "herdr"},
    };
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(pluginIDFromName(name), id) << name;
    }
}

TEST(InstanceLockTest, ASecondProcessCannotTakeTheLockUntilTheFirstEnds) {
    quorvane::testing::TempHome home;
    auto file = paths::applicationSupportPath() / "quorvane.lock";
    auto lock = InstanceLock::take(file);
    ASSERT_TRUE(lock.has_value());
    // The child reports through its exit code, 0 when it got the lock. It leaves with _exit so
    // that it doesn't run the test program's exit handlers or flush its copied output buffers.
    auto triesInChild = [&] {
        pid_t child = ::fork();
        if (child == 0) {
            ::_exit(InstanceLock::take(file) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(triesInChild());
    // The first child has been waited for, so no inherited copy of the descriptor is left and this
    // reset alone frees the lock.
    lock.reset();
    EXPECT_TRUE(triesInChild());
}

// In a read-only folder the lock is held through a read-only descriptor; without a lock file
// there, the app runs without the lock and says so.
TEST(InstanceLockTest, AReadOnlyFolderKeepsTheLockOrRunsWithoutIt) {
    quorvane::testing::TempHome home;
    const auto folder = home.path() / "Quorvane";
    quorvane::testing::SmallDisk disk(folder, 1 << 20);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    // The file has to exist before the disk becomes read-only, as it can't be created afterwards.
    // The block closes the stream first, so no file is open for writing at the switch.
    const auto file = folder / "quorvane.lock";
    { std::ofstream(file) << ""; }
    ASSERT_TRUE(disk.makeReadOnly());
    auto lock = InstanceLock::take(file);
    ASSERT_TRUE(lock.has_value());
    // take returns a value in both outcomes here, so only held() tells a real lock from running
    // without one.
    EXPECT_TRUE(lock->held());
    pid_t child = ::fork();
    if (child == 0) {
        ::_exit(InstanceLock::take(file) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a second copy took the lock";

    // The observer is in place only around this one call, so exactly one message is expected.
    std::vector<std::string> logged;
    auto previous =
        Log::setObserver([&](const Log::Entry& entry) { logged.push_back(entry.message); });
    auto without = InstanceLock::take(folder / "other.lock");
    Log::setObserver(std::move(previous));
    ASSERT_TRUE(without.has_value());
    EXPECT_FALSE(without->held());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Can't open " + (folder / "other.lock").string() +
                             ": Read-only file system; running without the lock that keeps a "
                             "second copy from starting");
}

TEST(ToolStatusTest, TheRowFollowsThePluginValue) {
    struct Case {
        std::optional<std::string> json;
        std::optional<int> workspaces;
        std::optional<std::string> error;
        std::string line;
    };
    // Only a true "running" counts, so 1 reads as not running. A missing list gives 0 workspaces,
    // and an empty error counts as none. A real error replaces the count in the row, though the
    // count itself is still kept.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt, "tmux · not running"},
        {R"({"running":true,"workspaces":[{},{}]})", 2, std::nullopt, "tmux · 2 workspaces"},
        {R"({"running":true,"workspaces":[{}]})", 1, std::nullopt, "tmux · 1 workspace"},
        {R"({"running":true})", 0, std::nullopt, "tmux · 0 workspaces"},
        {R"({"running":1,"workspaces":[{}]})", std::nullopt, std::nullopt, "tmux · not running"},
        {R"({"running":false,"workspaces":[]})", std::nullopt, std::nullopt, "tmux · not running"},
        {R"({"running":true,"workspaces":[{}],"error":"bad reply"})", 1, "bad reply",
         "tmux · can't read: bad reply"},
        {R"({"running":true,"workspaces":[],"error":""})", 0, std::nullopt, "tmux · 0 workspaces"},
    };
    for (const auto& c : cases) {
        std::optional<Value> value;
        if (c.json) {
            value = Value::parseJson(*c.json);
        }
        // A null pointer stands for a plugin that has given no value yet.
        auto tool = toolStatus("tmux", "tmux", value ? &*value : nullptr);
        EXPECT_EQ(tool.workspaces, c.workspaces) << c.json.value_or("none");
        EXPECT_EQ(tool.error, c.error) << c.json.value_or("none");
        EXPECT_EQ(toolMenuText(tool), c.line);
    }
}
