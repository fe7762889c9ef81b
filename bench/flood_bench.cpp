// The app under a flood of hook lines: the coordinator under a temporary HOME with one paired
// phone over TLS, and eight threads sending lines to the hook socket as fast as the socket
// takes them: first 50,000 lines of one session within about 5 s, then 5,000 lines of distinct
// sessions. Meanwhile the phone logs in again every 100 ms; each time the deck must come back.
// Prints the median and the longest wait for a deck during each burst and how often
// sessions.json was written. Last line: ratio=<longest wait / 1 s> (target under 1).
#include "App/Bridge.h"
#include "Async/Sleep.h"
#include "BenchApp.h"
#include "DeckServer/PhoneClient.h"
#include "HookLine/HookLine.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"
#include "Timing.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

using namespace quorvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

using quorvane::bench::inSeconds;

// Sends `count` lines from eight threads, at most `perSecond` in all; `session(i)` names the
// session of line i.
void flood(const std::string& socket, pid_t agent, int count, int perSecond,
           const std::function<std::string(int)>& session) {
    std::atomic<int> next{0};
    auto start = Clock::now();
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds(std::int64_t(1e6) * i / perSecond));
                json line{{"agent", "claude"},
                          {"pids", {agent}},
                          {"env", json::object()},
                          {"event",
                           {{"hook_event_name", "UserPromptSubmit"},
                            {"session_id", session(i)},
                            {"cwd", "/tmp"}}}};
                HookLine::send(line.dump(), socket, 1.0);
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
}

struct Burst {
    std::string name;
    std::vector<double> waits;
    double span = 0;
    int writes = 0;
};

} // namespace

int main() {
    testing::TempHome home;
    testing::TestChild agent(
        {.arguments = {"sleep", "600"}, .terminal = testing::TestChild::Terminal{}});
    if (agent.pid() <= 0) {
        std::fprintf(stderr, "flood_bench: no agent process on a terminal\n");
        return 1;
    }

    asio::io_context io;
    Bridge::Setup setup = bench::benchSetup(home.path());
    setup.agents.helper.reset();
    auto bridge = std::make_unique<Bridge>(io.get_executor(), setup);
    const std::string socket = setup.agents.socket.string();
    const std::filesystem::path sessions = setup.agents.sessionsFile;

    std::vector<Burst> bursts{{"50,000 lines of one session", {}, 0, 0},
                              {"5,000 lines of distinct sessions", {}, 0, 0}};
    std::string failure;
    auto body = [&]() -> Awaitable<void> {
        for (int i = 0; i < 3000 && (bridge->server().port() == 0 || !bridge->agents().listening());
             ++i) {
            co_await sleep(10ms);
        }
        bench::PairedPhone paired = co_await bench::pairPhone(*bridge, "Phone");
        paired.phone->drop();
        if (paired.token.empty()) {
            failure = "the phone did not pair";
            co_return;
        }
        for (std::size_t index = 0; index < bursts.size(); ++index) {
            Burst& burst = bursts[index];
            std::atomic<bool> done{false};
            ino_t inode = 0;
            auto start = Clock::now();
            std::thread sender([&, index] {
                if (index == 0) {
                    flood(socket, agent.pid(), 50000, 10000, [](int) { return "one"; });
                } else {
                    flood(socket, agent.pid(), 5000, 1000,
                          [](int i) { return "s" + std::to_string(i); });
                }
                done = true;
            });
            while (!done) {
                auto asked = Clock::now();
                auto phone = co_await testing::PhoneClient::connect(paired.port, paired.options);
                std::string hello =
                    json{{"type", "hello"}, {"token", paired.token}, {"protocol", 1}}.dump();
                co_await phone->send(std::move(hello));
                bool got = false;
                while (auto text = co_await phone->receive(30s)) {
                    if (json::parse(*text).value("type", "") == "deck") {
                        got = true;
                        break;
                    }
                }
                if (!got) {
                    failure = "a phone got no deck";
                }
                burst.waits.push_back(inSeconds(Clock::now() - asked));
                phone->drop();
                struct stat info {};
                if (::stat(sessions.c_str(), &info) == 0 && info.st_ino != inode) {
                    inode = info.st_ino;
                    ++burst.writes;
                }
                co_await sleep(100ms);
            }
            sender.join();
            burst.span = inSeconds(Clock::now() - start);
        }
    };
    if (std::string ended = bench::runToEnd(io, body(), bridge); !ended.empty()) {
        failure = ended;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "flood_bench: %s\n", failure.c_str());
        return 1;
    }
    double longest = 0;
    for (const Burst& burst : bursts) {
        std::vector<double> sorted = burst.waits;
        std::sort(sorted.begin(), sorted.end());
        double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        double most = sorted.empty() ? 0 : sorted.back();
        longest = std::max(longest, most);
        std::printf("%s in %.1f s: the phone's deck after a median %.1f ms, at most %.1f ms "
                    "(%zu log-ins); sessions.json seen rewritten %d times\n",
                    burst.name.c_str(), burst.span, median * 1e3, most * 1e3, sorted.size(),
                    burst.writes);
    }
    std::printf("ratio=%.3f\n", longest / 1.0);
    return 0;
}
