/*
 * Checks that the tmux test helper refuses to run unless TMUX_TMPDIR names the test server's own
 * folder and TMUX does not point elsewhere. One server stays alive for the whole test while the
 * process environment is changed case by case, then put back so that the server's own folder is in
 * force again.
 */
#include "Support/TmuxServer.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using testing::TmuxServer;

TEST(TmuxGuard, RunsTmuxOnlyOnAPrivateTemporaryServer) {
    TmuxServer server;
    EXPECT_TRUE(testing::tmuxIsPrivate());
    std::string own = server.folder().string();
    auto stranger = std::filesystem::temp_directory_path() / "quorvane-other";
    std::filesystem::create_directories(stranger);

    struct Case {
        const char* what;
        std::optional<std::string> folder;
        std::optional<std::string> tmux;
    };
    const std::vector<Case> refused{
        {"unset", std::nullopt, std::nullopt},
        {"the temporary directory itself", std::filesystem::temp_directory_path().string(),
         std::nullopt},
        {"a folder that is not ours", stranger.string(), std::nullopt},
        {"a folder below ours", own + "/bin", std::nullopt},
        {"a missing folder", own + "-gone", std::nullopt},
        {"ours, but TMUX names another server", own, "/tmp/tmux-0/default,1,0"},
    };
    // An absent value unsets the variable instead of setting it empty.
    for (const auto& c : refused) {
        c.folder ? ::setenv("TMUX_TMPDIR", c.folder->c_str(), 1) : ::unsetenv("TMUX_TMPDIR");
        c.tmux ? ::setenv("TMUX", c.tmux->c_str(), 1) : ::unsetenv("TMUX");
        EXPECT_FALSE(testing::tmuxIsPrivate()) << c.what;
        EXPECT_THROW(server.tmux({"list-sessions"}), std::logic_error) << c.what;
    }
    ::unsetenv("TMUX");
    ::setenv("TMUX_TMPDIR", own.c_str(), 1);
    // Passing again with the old folder shows that the environment alone caused the refusals.
    EXPECT_TRUE(testing::tmuxIsPrivate());
    std::filesystem::remove(stranger);
}

} // namespace
} // namespace quorvane
