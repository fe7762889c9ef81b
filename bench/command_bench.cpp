// Runs /bin/true through Command::outcome and through a bare posix_spawn + waitpid, in turns,
// and prints the median time of each and, on the last line, their ratio.
#include "Process/Command.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

using namespace quorvane;
using Clock = std::chrono::steady_clock;

namespace {

using quorvane::bench::median;

// Starts one child through the coroutine and runs the loop until no work is left, so the call
// blocks like runBare and timed can measure it from start to exit. The lambda's references to
// `environment` stay valid because io.run() returns before this function does.
void runOurs(asio::io_context& io) {
    std::map<std::string, std::string> environment;
    asio::co_spawn(
        io,
        [&]() -> Awaitable<void> {
            std::vector<std::string> arguments;
            Command::Spec spec{.executable = "/bin/true",
                               .arguments = arguments,
                               .environment = environment,
                               .timeout = std::chrono::seconds(10)};
            auto result = co_await Command::outcome(spec);
            if (result.status != 0) {
                std::fprintf(stderr, "/bin/true exited with %d\n", result.status);
            }
        },
        asio::detached);
    io.run();
    // run() leaves the context stopped once it is out of work; without restart() the next call's
    // run() would return at once and time nothing.
    io.restart();
}

void runBare() {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    // Failure comes back as the return value, and the early return keeps waitpid from being called
    // with a pid of -1, which means any child.
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "posix_spawn failed\n");
        return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

template <class F> double timed(F&& body) {
    auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

} // namespace

int main() {
    constexpr int warmUp = 20;
    constexpr int rounds = 1000;
    asio::io_context io;
    (void)Command::searchPath();
    // These rounds run both ways untimed, so first-use costs stay out of the samples.
    for (int i = 0; i < warmUp; ++i) {
        runOurs(io);
        runBare();
    }
    std::vector<double> ours;
    std::vector<double> bare;
    // Taking turns within one loop lets a change in the machine's load fall on both medians alike.
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(timed([&] { runOurs(io); }));
        bare.push_back(timed(runBare));
    }
    double oursMedian = median(ours);
    double bareMedian = median(bare);
    std::printf("Command::outcome /bin/true: median %.1f us over %d runs\n", oursMedian, rounds);
    std::printf("posix_spawn + waitpid /bin/true: median %.1f us over %d runs\n", bareMedian,
                rounds);
    std::printf("ratio=%.3f\n", oursMedian / bareMedian);
    return 0;
}
