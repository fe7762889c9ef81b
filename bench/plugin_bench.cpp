// 100 program plugins that print a small JSON object, each run by the plugin host once a
// second for a fixed number of rounds, against the same runs made by a bare loop over
// Command::outcome, also 100 at once every second. Prints the app's own CPU time per run
// (children excluded) of each and, on the last line, the median ratio of host to bare.
#include "DeckEngine/Folder/PluginHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

using namespace quorvane;

namespace {

constexpr int plugins = 100;
constexpr int rounds = 5;

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::vector<std::string> command(int i) {
    return {"sh", "-c", "echo '{\"n\": " + std::to_string(i) + ", \"text\": \"plugin\"}'"};
}

// CPU seconds per run of the host.
double hostRuns(asio::io_context& io) {
    std::map<std::string, PluginManifest> manifests;
    for (int i = 0; i < plugins; ++i) {
        std::string name = "p" + std::to_string(i);
        manifests.emplace(name, PluginManifest::make({.name = name,
                                                      .source = PluginManifest::Source::deckFile(),
                                                      .run = command(i),
                                                      .every = 1,
                                                      .values = std::map<std::string, std::string>{
                                                          {"n", "a number"}, {"text", "a text"}}}));
    }
    PluginHost host(io.get_executor(), {.folder = std::filesystem::temp_directory_path()});
    long finished = 0;
    long failed = 0;
    // Every good run calls onChange twice: once with its value, once when it ends.
    long changes = 0;
    auto count = [&] {
        finished = (changes - 1) / 2 + failed;
        if (finished >= long(plugins) * rounds) {
            io.stop();
        }
    };
    host.onChange = [&] {
        ++changes;
        count();
    };
    host.log = [&](const std::string&) {
        ++failed;
        count();
    };
    double start = cpuSeconds();
    host.run(manifests);
    io.run();
    io.restart();
    double used = cpuSeconds() - start;
    // Stop every plugin and let the runs in progress end.
    host.run({});
    io.run();
    io.restart();
    if (failed > 0) {
        std::fprintf(stderr, "%ld host runs failed\n", failed);
    }
    return used / double(finished);
}

// CPU seconds per run of a bare loop over Command::outcome: the same 100 runs at once, once a
// second.
double bareRuns(asio::io_context& io) {
    auto runOne = [](int i) -> Awaitable<void> {
        Command::Spec spec{.executable = "sh",
                           .arguments = {"-c", command(i)[2]},
                           .timeout = std::chrono::seconds(30)};
        Command::Result result = co_await Command::outcome(spec);
        if (result.status != 0) {
            std::fprintf(stderr, "a bare run exited with %d\n", result.status);
        }
    };
    double start = cpuSeconds();
    for (int round = 0; round < rounds; ++round) {
        auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (int i = 0; i < plugins; ++i) {
            asio::co_spawn(io, runOne(i), asio::detached);
        }
        io.run();
        io.restart();
        if (round + 1 < rounds) {
            std::this_thread::sleep_until(next);
        }
    }
    return (cpuSeconds() - start) / double(plugins * rounds);
}

} // namespace

int main() {
    (void)Command::searchPath();
    asio::io_context io;
    // The machine's other work moves both figures: measure in turns and take the median.
    constexpr int turns = 3;
    std::vector<double> bare;
    std::vector<double> host;
    std::vector<double> ratios;
    for (int turn = 0; turn < turns; ++turn) {
        bare.push_back(bareRuns(io));
        host.push_back(hostRuns(io));
        ratios.push_back(host.back() / bare.back());
        std::printf("turn %d: bare Command::outcome %.1f us, plugin host %.1f us of CPU per run\n",
                    turn + 1, bare.back() * 1e6, host.back() * 1e6);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%d plugins once a second for %d rounds, %d turns\n", plugins, rounds, turns);
    std::printf("ratio=%.3f\n", ratios[turns / 2]);
}
