// The app end to end: the coordinator under a temporary HOME, 20 stand-in agents "claude" in
// the panes of a private tmux server, and 3 phones paired over TLS. Measures the median time
// from an agent running quorvane-hook to the changed deck reaching a phone, over 200 events,
// beside the main loop's pass period; then the share of one core that the app takes while
// idle (its own time and that of the programs it ran, the tmux clients; the tmux server's is
// printed apart). Last line: ratio=<median latency / pass period> (target 1.2 or less); the
// idle share's target is under 2%.
#include "App/Bridge.h"
#include "Async/Sleep.h"
#include "BenchApp.h"
#include "DeckServer/PhoneClient.h"
#include "Support/TempHome.h"
#include "Support/TmuxServer.h"
#include "Timing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

using namespace quorvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr int agentCount = 20;
constexpr int phoneCount = 3;
constexpr int eventCount = 200;
constexpr auto idleSpan = 20s;

using quorvane::bench::inSeconds;

using quorvane::bench::ownCpu;
using quorvane::bench::processCpu;

// Writes one line into a FIFO once its reader has it open, without blocking the loop.
Awaitable<void> writeLine(std::filesystem::path fifo, std::string line) {
    for (;;) {
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            line.push_back('\n');
            ssize_t written = ::write(fd, line.data(), line.size());
            ::close(fd);
            if (written != static_cast<ssize_t>(line.size())) {
                throw std::runtime_error("cannot write to the agent's FIFO");
            }
            co_return;
        }
        if (errno != ENXIO) {
            throw std::runtime_error("cannot open the agent's FIFO");
        }
        co_await sleep(1ms);
    }
}

// The label of the key titled `title` in a "deck" message, or none.
std::optional<std::string> labelOf(const json& message, const std::string& title) {
    if (message.value("type", "") != "deck") {
        return std::nullopt;
    }
    for (const auto& key : message["deck"]["keys"]) {
        if (key.is_object() && key.value("title", "") == title) {
            return key.value("label", "");
        }
    }
    return std::nullopt;
}

// Reads every message a phone gets until it is dropped.
Awaitable<void> readAll(testing::PhoneClient& phone) {
    const std::chrono::milliseconds limit = std::chrono::minutes(10);
    for (;;) {
        std::optional<std::string> message;
        try {
            message = co_await phone.receive(limit);
        } catch (...) {
        }
        if (!message) {
            co_return;
        }
    }
}

struct Outcome {
    std::vector<double> latencies;
    double idleCpu = 0;
    double tmuxCpu = 0;
    double idleWall = 0;
    std::string failure;
};

} // namespace

int main() {
    testing::TempHome home;
    testing::TmuxServer tmux;
    {
        const char* path = std::getenv("PATH");
        std::string value = tmux.bin().string() + ":" + (path ? path : "/usr/bin:/bin");
        ::setenv("PATH", value.c_str(), 1);
    }
    // Each agent is a copy of the shell named "claude" that runs the hook helper for every
    // event name written into its FIFO, with its own session in the event's input.
    std::filesystem::copy_file("/bin/dash", tmux.bin() / "claude");
    auto screen = std::filesystem::path(QUORVANE_TEST_DATA) / "AgentStatus" / "screens" / "claude" /
                  "idle-empty-prompt.txt";
    const std::vector<std::string> events{"UserPromptSubmit", "PermissionRequest"};
    for (int agent = 0; agent < agentCount; ++agent) {
        auto folder = tmux.folder() / ("agent-" + std::to_string(agent));
        std::filesystem::create_directories(folder);
        ::mkfifo((folder / "fifo").c_str(), 0600);
        for (const auto& event : events) {
            std::ofstream(folder / (event + ".json")) << json{
                {"session_id", "s-" + std::to_string(agent)},
                {"hook_event_name", event},
                {"cwd", folder.string()}}.dump();
        }
        std::ofstream(folder / "agent.sh")
            << "while read x < '" << (folder / "fifo").string() << "'; do '"
            << QUORVANE_HOOK_PROGRAM << "' claude \"$x\" < \"" << folder.string()
            << "/$x.json\"; done\n";
        std::string command =
            "cat '" + screen.string() + "'; exec claude '" + (folder / "agent.sh").string() + "'";
        std::string window = "agent-" + std::to_string(agent);
        if (agent == 0) {
            tmux.tmux({"new-session", "-d", "-s", "bench", "-x", "120", "-y", "40", "-n", window,
                       command});
        } else {
            tmux.tmux({"new-window", "-d", "-t", "bench:", "-n", window, command});
        }
    }
    pid_t tmuxServer = std::stoi(tmux.display("bench:", "#{pid}"));

    asio::io_context io;
    Bridge::Setup setup = bench::benchSetup(home.path());
    setup.agents.helper = std::filesystem::path(QUORVANE_HOOK_PROGRAM);
    auto bridge = std::make_unique<Bridge>(io.get_executor(), setup);
    bridge->choose("tmux");

    Outcome outcome;
    auto body = [&]() -> Awaitable<void> {
        auto waitFor = [](std::function<bool()> done) -> Awaitable<bool> {
            for (int i = 0; i < 3000; ++i) {
                if (done()) {
                    co_return true;
                }
                co_await sleep(10ms);
            }
            co_return done();
        };
        if (!co_await waitFor([&] {
                auto tool = bridge->selectedTool();
                return bridge->server().port() != 0 && bridge->agents().listening() && tool &&
                       tool->workspaces == agentCount;
            })) {
            outcome.failure = "the app did not show the 20 tmux windows";
            co_return;
        }
        std::vector<std::unique_ptr<testing::PhoneClient>> phones;
        for (int index = 0; index < phoneCount; ++index) {
            std::string name = "Phone " + std::to_string(index);
            bench::PairedPhone paired = co_await bench::pairPhone(*bridge, std::move(name));
            phones.push_back(std::move(paired.phone));
        }
        // The other phones read every deck they get, as phones do.
        for (std::size_t index = 1; index < phones.size(); ++index) {
            asio::co_spawn(io, readAll(*phones[index]), asio::detached);
        }

        // Every agent gets a session first; then agent 0's status flips with each event.
        for (int agent = 0; agent < agentCount; ++agent) {
            co_await writeLine(tmux.folder() / ("agent-" + std::to_string(agent)) / "fifo",
                               events[0]);
        }
        testing::PhoneClient& phone = *phones[0];
        auto fifo = tmux.folder() / "agent-0" / "fifo";
        // The labels the events give: the first once every agent shows it.
        const std::vector<std::string> labels{"WORKING", "BLOCKED"};
        for (bool all = false; !all;) {
            auto text = co_await phone.receive(10s);
            if (!text) {
                outcome.failure = "the phone was closed";
                co_return;
            }
            json message = json::parse(*text);
            all = true;
            for (int agent = 0; agent < agentCount; ++agent) {
                all = all && labelOf(message, "agent-" + std::to_string(agent)) == labels[0];
            }
        }
        for (int index = 1; index <= eventCount; ++index) {
            auto start = Clock::now();
            co_await writeLine(fifo, events[index % 2]);
            for (bool seen = false; !seen;) {
                auto text = co_await phone.receive(10s);
                if (!text) {
                    outcome.failure = "the phone was closed";
                    co_return;
                }
                seen = labelOf(json::parse(*text), "agent-0") == labels[index % 2];
            }
            outcome.latencies.push_back(inSeconds(Clock::now() - start));
            co_await sleep(20ms);
        }

        // Idle: nothing happens but the app's own loops; the phones read what comes.
        asio::co_spawn(io, readAll(phone), asio::detached);
        co_await sleep(5s);
        double before = ownCpu();
        double tmuxBefore = processCpu(tmuxServer);
        auto idleStart = Clock::now();
        co_await sleep(idleSpan);
        outcome.idleWall = inSeconds(Clock::now() - idleStart);
        outcome.idleCpu = ownCpu() - before;
        outcome.tmuxCpu = processCpu(tmuxServer) - tmuxBefore;
        for (auto& each : phones) {
            each->drop();
        }
    };
    if (std::string failure = bench::runToEnd(io, body(), bridge); !failure.empty()) {
        outcome.failure = failure;
    }
    if (!outcome.failure.empty() || outcome.latencies.empty()) {
        std::fprintf(stderr, "event_bench: %s\n", outcome.failure.c_str());
        return 1;
    }
    std::vector<double> sorted = outcome.latencies;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    double period = std::chrono::duration<double>(Bridge::passPeriod).count();
    std::printf("hook event to the phone's deck: median %.1f ms, 90th %.1f ms, max %.1f ms "
                "(%zu events); main loop pass period %.0f ms\n",
                median * 1e3, sorted[sorted.size() * 9 / 10] * 1e3, sorted.back() * 1e3,
                sorted.size(), period * 1e3);
    std::printf("idle with %d agents in tmux and %d phones for %.1f s: the app %.2f%% of one core "
                "(target under 2%%); the tmux server %.2f%%\n",
                agentCount, phoneCount, outcome.idleWall, 100 * outcome.idleCpu / outcome.idleWall,
                100 * outcome.tmuxCpu / outcome.idleWall);
    std::printf("ratio=%.3f\n", median / period);
    return 0;
}
