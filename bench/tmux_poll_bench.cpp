// One tmux poll with 20 agent panes on a private server, against the tmux commands that the
// poll runs (list-panes -a and one capture-pane per screen read) spawned one after another by a
// bare loop. Last line: ratio=<poll / bare commands> (target 1.3 or less). Also prints the share
// of one core that polling at the default pause takes, tmux's own time included (target: under
// 2%).
#include "Adapters/Tmux/TmuxAdapter.h"
#include "Process/Command.h"
#include "Support/RunLoop.h"
#include "Support/TestChild.h"
#include "Support/TmuxServer.h"
#include "Timing.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

using namespace quorvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int agentPanes = 20;
constexpr int samples = 15;

using quorvane::bench::median;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

using quorvane::bench::ownCpu;
using quorvane::bench::processCpu;

// The first read of a new stream: one poll with a fresh tracker, which reads every agent
// screen.
double timedPoll(asio::io_context& io, TmuxAdapter& adapter, std::size_t& workspaces) {
    auto body = [&]() -> Awaitable<double> {
        auto start = Clock::now();
        auto stream = adapter.readings();
        auto read = co_await stream.next();
        double took = seconds(Clock::now() - start);
        if (read) {
            if (auto* online = std::get_if<Reading<ToolWorkspace>::Online>(&read->reading.value)) {
                workspaces = online->items.size();
            }
        }
        co_return took;
    };
    return testing::runLoop(io, body());
}

double timedBareCommands(asio::io_context& io, const std::vector<std::string>& panes) {
    auto body = [&]() -> Awaitable<double> {
        auto start = Clock::now();
        std::vector<std::string> listing{"-u", "list-panes", "-a", "-F", TmuxAdapter::paneFormat()};
        Command::Spec list{.executable = "tmux", .arguments = listing, .timeout = 5s};
        co_await Command::run(list);
        for (const auto& pane : panes) {
            std::vector<std::string> capture{"-u", "capture-pane", "-p", "-t", pane};
            Command::Spec spec{.executable = "tmux", .arguments = capture, .timeout = 5s};
            co_await Command::run(spec);
        }
        co_return seconds(Clock::now() - start);
    };
    return testing::runLoop(io, body());
}

} // namespace

int main() {
    testing::TmuxServer server;
    std::filesystem::copy_file("/bin/sleep", server.bin() / "claude");
    auto fixture = std::filesystem::path(QUORVANE_TEST_DATA) / "AgentStatus" / "screens" /
                   "claude" / "idle-empty-prompt.txt";
    std::string command = "cat '" + fixture.string() + "'; exec claude 100000";
    server.tmux({"new-session", "-d", "-s", "bench", "-x", "120", "-y", "40", command});
    for (int window = 1; window < agentPanes; ++window) {
        server.tmux({"new-window", "-t", "bench:", command});
    }
    std::vector<std::string> panes;
    std::istringstream listing(server.tmux({"list-panes", "-a", "-F", "#{pane_id}"}));
    for (std::string pane; std::getline(listing, pane);) {
        panes.push_back(pane);
    }
    bool ready = testing::eventually([&] {
        std::string commands = server.tmux({"list-panes", "-a", "-F", "#{pane_current_command}"});
        std::size_t count = 0;
        for (std::size_t at = 0; (at = commands.find("claude\n", at)) != std::string::npos; ++at) {
            ++count;
        }
        return count == panes.size();
    });
    if (!ready || panes.size() != agentPanes) {
        std::fprintf(stderr, "the agent panes did not start\n");
        return 1;
    }
    pid_t tmuxServer = std::stoi(server.display("bench:", "#{pid}"));

    asio::io_context io;
    TmuxAdapter adapter(io.get_executor());
    std::vector<double> polls, bare;
    std::size_t workspaces = 0;
    timedPoll(io, adapter, workspaces); // the search path and the rules are made once
    for (int sample = 0; sample < samples; ++sample) {
        polls.push_back(timedPoll(io, adapter, workspaces));
        bare.push_back(timedBareCommands(io, panes));
    }
    if (workspaces != agentPanes) {
        std::fprintf(stderr, "the poll found %zu workspaces\n", workspaces);
        return 1;
    }
    double poll = median(polls);
    double commands = median(bare);
    std::printf("poll with %d agent panes: %.2f ms (median of %d)\n", agentPanes, poll * 1e3,
                samples);
    std::printf("bare list-panes and %zu capture-pane: %.2f ms\n", panes.size(), commands * 1e3);

    // Polling at the default pause for a while, once the tracker has read every new screen
    // and confirmed it: this process, its tmux clients and the server.
    const auto span = 10s;
    const std::size_t settling = 3;
    double cpuBefore = 0;
    Clock::time_point start;
    std::size_t polled = 0;
    auto body = [&]() -> Awaitable<void> {
        auto stream = adapter.readings();
        while (co_await stream.next()) {
            if (++polled == settling) {
                cpuBefore = ownCpu() + processCpu(tmuxServer);
                start = Clock::now();
            } else if (polled > settling && Clock::now() - start >= span) {
                break;
            }
        }
    };
    testing::runLoop(io, body());
    double wall = seconds(Clock::now() - start);
    double cpu = ownCpu() + processCpu(tmuxServer) - cpuBefore;
    std::printf("polling every second for %.1f s (%zu polls after %zu): %.2f%% of one core, "
                "tmux included\n",
                wall, polled - settling, settling, 100 * cpu / wall);
    std::printf("ratio=%.3f\n", poll / commands);
    return 0;
}
