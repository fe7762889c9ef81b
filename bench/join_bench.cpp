// Times one join of 200 agent sessions with 200 terminals of four tools, after a first join,
// so that nothing changed, against copying the same input vectors. The last line printed is
// "ratio=<join median / copy median>".
#include "AgentHooks/Join.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

using quorvane::bench::keep;
using quorvane::bench::median;

// Times each call of body separately, so a few slow rounds barely move the median. Whatever body
// creates is also destroyed within the timed span.
template <class Body> double medianMicroseconds(int rounds, Body body) {
    std::vector<double> samples;
    // Reserving up front keeps the vector from reallocating between rounds.
    samples.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        body();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return median(samples);
}

} // namespace

int main() {
    constexpr int sessionCount = 200;
    constexpr int tools = 4;
    constexpr int workspacesPerTool = 10;
    // 200 / 4 / 10 = 5 terminals per workspace, and 4 * 10 * 5 = 200 terminals again. sessionCount
    // must stay a multiple of 40, or the integer division leaves fewer terminals than sessions.
    constexpr int terminalsPerWorkspace = sessionCount / tools / workspacesPerTool;
    // The sessions, the reads and all the joins share this one time, so no age changes from round
    // to round.
    const Join::Time now = std::chrono::system_clock::now();
    const SessionState states[] = {SessionState::working, SessionState::idle, SessionState::blocked,
                                   SessionState::error};

    std::vector<AgentSession> sessions;
    for (int i = 0; i < sessionCount; ++i) {
        AgentSession session;
        // Every third session is Codex, which makes 67 of them against 133 of Claude Code.
        session.agent = i % 3 == 0 ? "Codex" : "Claude Code";
        // The large base keeps the last group at twelve digits while i makes the id unique.
        session.id = "0f6c1d2e-6a8b-4c1e-9f3a-" + std::to_string(100000000000 + i);
        session.state = states[i % 4];
        // The terminals below get the same names from device, so session 37 shares pts/37 with the
        // third terminal in the eighth workspace of tmux.
        session.tty = "pts/" + std::to_string(i);
        session.folder = "/home/user/projects/project-" + std::to_string(i);
        session.roots = {session.folder};
        session.process = AgentProcess{1000 + i, 1.7e9 + i};
        session.started = now - std::chrono::minutes(30);
        // The last events are spread one second apart, from now back to 199 seconds ago, which
        // stays within the 30 minutes since the start.
        session.lastEvent = now - std::chrono::seconds(i);
        session.lastChange = session.lastEvent;
        session.stateSince = session.lastEvent;
        session.completions = i % 5;
        sessions.push_back(session);
    }

    const char* names[] = {"tmux", "herdr", "rex", "script"};
    std::map<std::string, ToolRead> reads;
    // Runs on across tools and workspaces without a reset, which keeps terminal ids and ttys
    // unique. After the loops it is the total number of terminals, and it is printed as such.
    int device = 0;
    for (int tool = 0; tool < tools; ++tool) {
        std::vector<ToolWorkspace> workspaces;
        for (int w = 0; w < workspacesPerTool; ++w) {
            // Workspace ids start again at @0 in each tool, so the same id occurs under all four
            // names.
            ToolWorkspace workspace{"@" + std::to_string(w),
                                    "project " + std::to_string(w),
                                    w == 0,
                                    "main",
                                    std::nullopt,
                                    "/home/user/projects/project-" + std::to_string(w),
                                    {}};
            for (int t = 0; t < terminalsPerWorkspace; ++t, ++device) {
                ToolTerminal terminal{"%" + std::to_string(device),
                                      "pts/" + std::to_string(device),
                                      t == 0,
                                      std::nullopt,
                                      {}};
                // Half of the terminals get a screen reading.
                if (device % 2 == 0) {
                    terminal.screen = ScreenReading{ScreenReading::State::working, 2, true, false};
                }
                // Multiples of 7 get a record, 29 of the 200. Those that are also even have both a
                // reading and a record.
                if (device % 7 == 0) {
                    terminal.records.push_back({"done", "job", "2026-01-01T00:00:00Z"});
                }
                workspace.terminals.push_back(std::move(terminal));
            }
            workspaces.push_back(std::move(workspace));
        }
        reads.emplace(names[tool],
                      ToolRead{Reading<ToolWorkspace>::online(std::move(workspaces)), now});
    }
    const std::set<std::string> failing;

    // The same object does the untimed first run and all the timed ones. A new one per round would
    // measure a first join instead of an unchanged one.
    Join join;
    join.run(reads, sessions, failing, now); // the memory of every terminal
    constexpr int rounds = 2000;
    std::size_t workspacesSeen = 0;
    double joinMedian = medianMicroseconds(rounds, [&] {
        auto result = join.run(reads, sessions, failing, now);
        workspacesSeen = result.tools.size();
        keep(result);
    });
    double copyMedian = medianMicroseconds(rounds, [&] {
        // These are deep copies of all strings and nested vectors, and they are freed at the end
        // of the body. The baseline therefore includes both allocating and releasing the memory.
        auto sessionsCopy = sessions;
        auto readsCopy = reads;
        keep(sessionsCopy);
        keep(readsCopy);
    });
    std::printf("join of %d sessions with %d terminals of %zu tools: median %.1f us\n",
                sessionCount, device, workspacesSeen, joinMedian);
    std::printf("copy of the same inputs: median %.1f us\n", copyMedian);
    std::printf("ratio=%.4f\n", joinMedian / copyMedian);
    return 0;
}
