// One tmux poll with 20 agent panes on a private server, against the tmux commands that the
// poll runs (one run of list-panes -a and list-clients, and one capture-pane per screen read)
// spawned one after another by a bare loop. The stand-in agents run under node, as Gemini CLI and
// Qwen Code do, so each pane's agent is told from its foreground processes; a tmux client is
// attached in a terminal that a desktop entry names, and that terminal is in front, with 150
// desktop entries installed. Last line: ratio=<poll / bare commands> (target 1.3 or less). Also
// prints the share of one core that polling at the default pause takes, tmux's own time included,
// with nothing and with that terminal in front (target: under 2%).
#include "Adapters/Tmux/TmuxAdapter.h"
#include "Process/Command.h"
#include "Support/Eventually.h"
#include "Support/RunLoop.h"
#include "Support/TestChild.h"
#include "Support/TmuxServer.h"
#include "Timing.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

using namespace quorvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int agentPanes = 20;
constexpr int samples = 15;

using quorvane::bench::median;

using quorvane::bench::inSeconds;

using quorvane::bench::ownCpu;
using quorvane::bench::processCpu;

// What a poll found: its workspaces, the panes with an agent's reading, the visible panes.
struct Found {
    std::size_t workspaces = 0;
    std::size_t read = 0;
    std::size_t visible = 0;
};

// The first read of a new stream: one poll with a fresh tracker, which reads every agent
// screen.
double timedPoll(asio::io_context& io, TmuxAdapter& adapter, Found& found) {
    auto body = [&]() -> Awaitable<double> {
        auto start = Clock::now();
        auto stream = adapter.readings();
        auto read = co_await stream.next();
        double took = inSeconds(Clock::now() - start);
        found = {};
        if (read) {
            if (auto* online = std::get_if<Reading<ToolWorkspace>::Online>(&read->reading.value)) {
                found.workspaces = online->items.size();
                for (const auto& workspace : online->items) {
                    for (const auto& pane : workspace.terminals) {
                        found.read += pane.screen ? 1 : 0;
                        found.visible += pane.visible ? 1 : 0;
                    }
                }
            }
        }
        co_return took;
    };
    return testing::runLoop(io, body());
}

double timedBareCommands(asio::io_context& io, const std::vector<std::string>& panes) {
    auto body = [&]() -> Awaitable<double> {
        auto start = Clock::now();
        std::vector<std::string> listings{"-u",
                                          "list-panes",
                                          "-a",
                                          "-F",
                                          TmuxAdapter::paneFormat(),
                                          ";",
                                          "display-message",
                                          "-p",
                                          TmuxAdapter::listingMark(),
                                          ";",
                                          "list-clients",
                                          "-F",
                                          TmuxAdapter::clientFormat()};
        Command::Spec list{.executable = "tmux", .arguments = listings, .timeout = 5s};
        co_await Command::run(list);
        for (const auto& pane : panes) {
            std::vector<std::string> capture{"-u", "capture-pane", "-p", "-t", pane};
            Command::Spec spec{.executable = "tmux", .arguments = capture, .timeout = 5s};
            co_await Command::run(spec);
        }
        co_return inSeconds(Clock::now() - start);
    };
    return testing::runLoop(io, body());
}

// A desktop's applications folder: `count` entries, one of them the terminal that runs tmux.
void installDesktopEntries(const std::filesystem::path& folder, int count) {
    std::filesystem::create_directories(folder);
    for (int entry = 0; entry < count; ++entry) {
        std::string program = entry == 0 ? "tmux" : "app" + std::to_string(entry);
        std::ofstream(folder / ("org.example.App" + std::to_string(entry) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=App " << entry << "\nExec=" << program
            << " %U\nTryExec=" << program << "\nCategories=Utility;\n";
    }
}

} // namespace

int main() {
    testing::TmuxServer server;
    installDesktopEntries(server.folder() / "share" / "applications", 150);
    ::setenv("XDG_DATA_HOME", (server.folder() / "share").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (server.folder() / "none").c_str(), 1);
    // Stand-in agents: node programs named like the agents, which show only in the arguments.
    const std::string agents[] = {"gemini", "qwen"};
    for (const auto& agent : agents) {
        auto path = server.bin() / agent;
        std::ofstream(path) << "#!/usr/bin/env node\nsetInterval(() => {}, 1 << 30);\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    auto command = [](const std::string& agent) {
        auto fixture = std::filesystem::path(QUORVANE_TEST_DATA) / "AgentStatus" / "screens" /
                       agent / "idle-message-box.txt";
        return "cat '" + fixture.string() + "'; exec " + agent;
    };
    server.tmux({"new-session", "-d", "-s", "bench", "-x", "120", "-y", "40", command(agents[0])});
    for (int window = 1; window < agentPanes; ++window) {
        server.tmux({"new-window", "-t", "bench:", command(agents[window % 2])});
    }
    std::vector<std::string> panes;
    std::istringstream listing(server.tmux({"list-panes", "-a", "-F", "#{pane_id}"}));
    for (std::string pane; std::getline(listing, pane);) {
        panes.push_back(pane);
    }
    bool ready = testing::eventually([&] {
        std::string commands = server.tmux({"list-panes", "-a", "-F", "#{pane_current_command}"});
        std::size_t count = 0;
        for (std::size_t at = 0; (at = commands.find("node\n", at)) != std::string::npos; ++at) {
            ++count;
        }
        return count == panes.size();
    });
    if (!ready || panes.size() != agentPanes) {
        std::fprintf(stderr, "the agent panes did not start\n");
        return 1;
    }
    pid_t tmuxServer = std::stoi(server.display("bench:", "#{pid}"));
    testing::TestChild terminal({.arguments = {"tmux", "-u", "attach-session", "-t", "bench"},
                                 .environment = testing::environmentWith(server.environment()),
                                 .terminal = testing::TestChild::Terminal{120, 41}});
    bool attached = testing::eventually([&] {
        return !server.tmux({"list-clients", "-F", "#{client_pid}"}).empty();
    });
    if (!attached) {
        std::fprintf(stderr, "the tmux client did not attach\n");
        return 1;
    }

    asio::io_context io;
    TmuxAdapter::Options options;
    auto inFront = std::make_shared<std::atomic<bool>>(true);
    options.desktop.frontmost = [pid = terminal.pid(), inFront]() -> std::optional<std::int32_t> {
        return *inFront ? std::optional<std::int32_t>(pid) : std::nullopt;
    };
    TmuxAdapter adapter(io.get_executor(), options);
    std::vector<double> polls, bare;
    Found found;
    timedPoll(io, adapter, found); // the search path and the rules are made once
    for (int sample = 0; sample < samples; ++sample) {
        polls.push_back(timedPoll(io, adapter, found));
        bare.push_back(timedBareCommands(io, panes));
    }
    if (found.workspaces != agentPanes || found.read != agentPanes || found.visible != 1) {
        std::fprintf(stderr, "the poll found %zu workspaces, %zu agents, %zu visible panes\n",
                     found.workspaces, found.read, found.visible);
        return 1;
    }
    double poll = median(polls);
    double commands = median(bare);
    std::printf("poll with %d agent panes: %.2f ms (median of %d)\n", agentPanes, poll * 1e3,
                samples);
    std::printf("bare listings and %zu capture-pane: %.2f ms\n", panes.size(), commands * 1e3);

    // Polling at the default pause for a while, once the tracker has read every new screen
    // and confirmed it: this process, its tmux clients and the server. First with no
    // application in front, then with the terminal that shows tmux in front, which adds the
    // client listing and the application lookup to each poll.
    for (bool front : {false, true}) {
        *inFront = front;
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
        double wall = inSeconds(Clock::now() - start);
        double cpu = ownCpu() + processCpu(tmuxServer) - cpuBefore;
        std::printf("polling every second for %.1f s (%zu polls after %zu), %s: %.2f%% of one "
                    "core, tmux included\n",
                    wall, polled - settling, settling,
                    front ? "the terminal in front" : "nothing in front", 100 * cpu / wall);
    }
    std::printf("ratio=%.3f\n", poll / commands);
    return 0;
}
