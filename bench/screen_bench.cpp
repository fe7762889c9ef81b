// Times one status-tracker read of a 200-line screen against every shipped rule set, and one
// `tmux capture-pane -p` of a real 200-line pane on a private tmux server. The last line
// printed is "ratio=<read median / capture median>".
#include "AgentStatus/AgentRules.h"
#include "AgentStatus/AgentStatusTracker.h"
#include "Support/FileText.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using quorvane::testing::fileText;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using quorvane::bench::median;

// Runs tmux with the arguments; gives its standard output, or none when it failed.
std::optional<std::string> tmux(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"tmux"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[65536];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

} // namespace

int main() {
    using namespace quorvane;
    const fs::path fixture =
        fs::path(QUORVANE_TEST_DATA) / "AgentStatus/screens/claude/working-long-transcript.txt";
    const std::string screen = fileText(fixture);
    std::size_t lines = static_cast<std::size_t>(std::count(screen.begin(), screen.end(), '\n'));

    // One tracker per shipped rule set, each with its terminal recorded.
    std::set<const AgentRuleSet*> seen;
    std::vector<std::unique_ptr<AgentStatusTracker>> trackers;
    for (const auto& [id, set] : AgentRules::bundled().table()) {
        if (!seen.insert(set.get()).second) {
            continue;
        }
        auto tracker = std::make_unique<AgentStatusTracker>();
        tracker->terminalsToRead({{"%1", set->agentID(), "title", "1"}});
        trackers.push_back(std::move(tracker));
    }

    constexpr int readRounds = 2000;
    std::vector<double> allSets;
    for (int i = 0; i < readRounds; ++i) {
        auto start = Clock::now();
        for (auto& tracker : trackers) {
            tracker->read("%1", screen);
        }
        allSets.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    double readMedian = median(allSets);
    std::printf("screen: %zu lines, %zu bytes; rule sets: %zu\n", lines, screen.size(),
                trackers.size());
    std::printf("tracker read, all rule sets: median %.1f us (%.1f us a set)\n", readMedian,
                readMedian / static_cast<double>(trackers.size()));

    // A private tmux server with a 200-line pane that shows the same screen.
    std::string folder = (fs::temp_directory_path() / "screen-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("TMUX_TMPDIR", folder.c_str(), 1);
    unsetenv("TMUX");
    unsetenv("TMUX_PANE");
    if (std::getenv("TERM") == nullptr) {
        setenv("TERM", "xterm-256color", 1);
    }
    std::string command = "cat '" + fixture.string() + "'; exec sleep 600";
    bool started = tmux({"-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", "200", "-y",
                         "200", "sh", "-c", command})
                       .has_value();
    std::vector<double> captures;
    std::size_t captured = 0;
    if (started) {
        // Wait until the pane shows the whole screen.
        for (int i = 0; i < 100; ++i) {
            auto text = tmux({"capture-pane", "-p", "-t", "bench"});
            if (text && text->find("? for shortcuts") != std::string::npos) {
                break;
            }
            usleep(20000);
        }
        constexpr int captureRounds = 200;
        for (int i = 0; i < captureRounds; ++i) {
            auto start = Clock::now();
            auto text = tmux({"capture-pane", "-p", "-t", "bench"});
            captures.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            if (text) {
                captured = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
            }
        }
        tmux({"kill-server"});
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (captures.empty()) {
        std::fprintf(stderr, "tmux did not start a private server\n");
        return 1;
    }
    double captureMedian = median(captures);
    std::printf("tmux capture-pane -p, %zu lines: median %.1f us\n", captured, captureMedian);
    std::printf("ratio=%.4f\n", readMedian / captureMedian);
    return 0;
}
