#include "App/InstanceLock.h"
#include "App/PluginNames.h"
#include "Support/TempHome.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;

TEST(PluginNamesTest, DisplayNamesBecomeLowerCamelCaseIds) {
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
    auto file = home.path() / "Library/Application Support/Quorvane/quorvane.lock";
    auto lock = InstanceLock::take(file);
    ASSERT_TRUE(lock.has_value());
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
    lock.reset();
    EXPECT_TRUE(triesInChild());
}
