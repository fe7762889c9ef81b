// Times one status-tracker read of a 200-line screen against every shipped rule set, and one
// `tmux capture-pane -p` of a real 200-line pane on a private tmux server. The last line
// printed is "ratio=<read median / capture median>".
#include "AgentStatus/AgentRules.h"
#include "AgentStatus/AgentStatusTracker.h"
#include "Support/FileText.h"
#include "Support/RunProgram.h"
#include "Support/TmuxServer.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using quorvane::testing::fileText;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using quorvane::bench::median;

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
    std::vector<double> captures;
    std::size_t captured = 0;
    try {
        testing::TmuxServer server;
        std::string command = "cat '" + fixture.string() + "'; exec sleep 600";
        server.tmux(
            {"new-session", "-d", "-s", "bench", "-x", "200", "-y", "200", "sh", "-c", command});
        // Wait until the pane shows the whole screen.
        for (int i = 0; i < 100; ++i) {
            if (server.tmux({"capture-pane", "-p", "-t", "bench"}).find("? for shortcuts") !=
                std::string::npos) {
                break;
            }
            usleep(20000);
        }
        constexpr int captureRounds = 200;
        // Timed bare, with no option or variable added to those the process has.
        for (int i = 0; i < captureRounds; ++i) {
            auto start = Clock::now();
            std::string text =
                testing::runProgram({"tmux", "capture-pane", "-p", "-t", "bench"}).output;
            captures.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            captured = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    if (captures.empty()) {
        std::fprintf(stderr, "tmux did not start a private server\n");
        return 1;
    }
    double captureMedian = median(captures);
    std::printf("tmux capture-pane -p, %zu lines: median %.1f us\n", captured, captureMedian);
    std::printf("ratio=%.4f\n", readMedian / captureMedian);
    return 0;
}
