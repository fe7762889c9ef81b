/*
 * Runs sh scripts through the fixture's host and compares its reports, values, stale names and
 * log, or files the scripts leave behind, with what each should give. A plugin with an interval
 * runs by itself after `run`, while one without waits for `perform`. Scripts that must act
 * differently from run to run keep a counter in their folder. Age is tested by asking for a report
 * at a later moment, not by moving the clock.
 */
#include "DeckEngine/Folder/PluginHostFixture.h"
#include "Support/ProcessChecks.h"

namespace quorvane::testing {
namespace {

using State = PluginHost::State;
using Lines = std::vector<std::string>;

// Nine programs run side by side, each ending in its own way, and each report must show only its
// own outcome.
TEST_F(PluginHostTest, EachProgramGetsItsStateAndMessageWithoutDisturbingTheOthers) {
    // One second, so that the program sleeping for 30 is timed out well within the wait of
    // `until`.
    make({}, {}, std::chrono::seconds(1));
    Values declared{{"a", "the a"}};
    // Longer than what the error message quotes: only the first 120 characters are expected back.
    std::string long300(300, 'x');
    std::map<std::string, PluginManifest> plugins{
        {"good", program("good", "echo '{\"a\": 1}'", 60, declared)},
        {"exit2", program("exit2", "echo x >&2; echo >&2; echo y >&2; exit 2", 60)},
        {"exit1", program("exit1", "exit 1", 60)},
        {"blank", program("blank", "printf '  \\n\\t '", 60)},
        {"notjson", program("notjson", "printf '" + long300 + "'", 60)},
        {"shape", program("shape", "echo '[1]'", 60, declared)},
        {"big", program("big", "head -c 10485760 /dev/zero | tr '\\0' x", 60)},
        {"hangs", program("hangs", "exec sleep 30", 60)},
        {"missing", program("missing", "", 60)},
    };
    // Points at a file that doesn't exist, so the program can't be started at all.
    plugins["missing"].run = std::vector<std::string>{"./not-there.sh"};
    host->run(plugins);
    // Waits until each program has finished or failed once, since they end in no fixed order.
    ASSERT_TRUE(until([&] {
        for (const auto& [name, manifest] : plugins) {
            if (!ran(name)) {
                return false;
            }
        }
        return true;
    }));

    struct Expected {
        std::string name;
        State state;
        std::optional<std::string> error;
        Lines stderr;
        Lines problems;
    };
    const Expected expected[] = {
        {"good", State::running, std::nullopt, {}, {}},
        {"exit2", State::failed, "exited with status 2: y", {"x", "y"}, {}},
        {"exit1", State::failed, "exited with status 1", {}, {}},
        {"blank", State::failed, "printed nothing: a plugin prints its values as JSON", {}, {}},
        {"notjson",
         State::failed,
         "printed something that isn't JSON: " + long300.substr(0, 120),
         {},
         {}},
        {"shape",
         State::running,
         std::nullopt,
         {},
         {"its values aren't an object { … }, which plugin.json5's values name"}},
        {"big", State::failed, "run.sh: printed more than 4 MB", {}, {}},
        {"hangs", State::failed, "run.sh: timed out", {}, {}},
    };
    // For "exit2" the blank line on stderr is dropped, and the last line left, "y", goes into the
    // error. "shape" prints an array where an object was declared, which is a problem to report
    // but no failure. "big" prints 10 MiB, past the 4 MB limit.
    for (const auto& e : expected) {
        auto r = report(e.name);
        EXPECT_EQ(r.state, e.state) << e.name;
        EXPECT_EQ(r.error, e.error) << e.name;
        EXPECT_EQ(r.stderr, e.stderr) << e.name;
        EXPECT_EQ(r.problems, e.problems) << e.name;
        EXPECT_EQ(r.lastRun, time) << e.name;
    }
    // Checked apart from the others, and only for the file's name, so the rest of the message is
    // left open.
    auto missing = report("missing");
    EXPECT_EQ(missing.state, State::failed);
    EXPECT_NE(missing.error.value_or("").find("not-there.sh"), std::string::npos);

    // "shape" keeps its array even with the problem; programs that failed have no value at all.
    EXPECT_EQ(host->values(), (std::map<std::string, Value>{
                                  {"good", Value::Object{{"a", 1}}},
                                  {"shape", Value::Array{1}},
                              }));
    // A program that never gave a value is failed, not stale.
    EXPECT_TRUE(host->stale(time).empty());
    // Entries arrive in the order the programs end, which varies.
    std::sort(logged.begin(), logged.end());
    // Nine programs less "good" and "shape", whose problem isn't logged.
    EXPECT_EQ(logged.size(), 7u);
    // The entry holds the error first, then the stderr lines, each on its own line.
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "plugin exit2 failed: exited with status 2: y\nx\ny"),
              logged.end());
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "plugin blank failed: printed nothing: a plugin prints its values as JSON"),
              logged.end());
}

// "sixty" is the only one with an interval, so it alone runs unasked.
TEST_F(PluginHostTest, StatesFollowTheClock) {
    make();
    host->run({{"never", program("never", "echo 1")},
               {"fails", program("fails", "exit 1")},
               {"sixty", program("sixty", "echo '{}'", 60)}});
    ASSERT_TRUE(until([&] { return ran("sixty"); }));
    // No interval and no refresh so far, so it hasn't run.
    EXPECT_EQ(report("never").state, State::starting);
    EXPECT_EQ(perform("fails", "refresh"), "exited with status 1");
    // A failed run doesn't keep the next refresh from running and reporting its own failure.
    EXPECT_EQ(perform("fails", "refresh"), "exited with status 1");
    EXPECT_EQ(report("fails").state, State::failed);
    // With an interval of 60 seconds, a value that is 120 seconds old still counts as current, and
    // at 122 it is stale.
    EXPECT_EQ(report("sixty", std::chrono::seconds(120)).state, State::running);
    EXPECT_EQ(report("sixty", std::chrono::seconds(122)).state, State::stale);
    EXPECT_EQ(host->stale(time + std::chrono::seconds(122)), (std::set<std::string>{"sixty"}));
    // A plugin without a schedule never ages.
    EXPECT_EQ(perform("never", "refresh"), "ok");
    EXPECT_EQ(report("never", std::chrono::hours(100)).state, State::running);
}

// The script reads the counter before raising it, so the runs see 0, 1 and 2: the first succeeds,
// the second exits with 3, and the third succeeds and removes its own script.
TEST_F(PluginHostTest, AFailedRunKeepsTheLastGoodValueAndTheLastFinishedRunsLines) {
    make();
    auto manifest =
        program("flaky", "n=$(cat count 2>/dev/null || echo 0); echo $((n + 1)) > count\n"
                         "case $n in\n"
                         "0) echo early >&2; echo '{\"n\": 1}';;\n"
                         "1) echo bad >&2; exit 3;;\n"
                         "*) echo third >&2; rm run.sh; echo '{\"n\": 3}';; esac");
    host->run({{"flaky", manifest}});
    EXPECT_EQ(perform("flaky", "refresh"), "ok");
    EXPECT_EQ(perform("flaky", "refresh"), "exited with status 3: bad");
    // The failed second run leaves the value of the first in place.
    EXPECT_EQ(host->values().at("flaky"), Value(Value::Object{{"n", 1}}));
    // Stale rather than failed, because there is an older value to show, and this although no time
    // has passed.
    EXPECT_EQ(report("flaky").state, State::stale);
    EXPECT_EQ(host->stale(time), (std::set<std::string>{"flaky"}));
    // The third run deletes the program, so the fourth cannot start: the record and the log
    // keep the lines of the last finished run.
    EXPECT_EQ(perform("flaky", "refresh"), "ok");
    // Drops the entry of the second run, so that only the fourth is counted below.
    logged.clear();
    std::string failure = perform("flaky", "refresh");
    EXPECT_NE(failure.find("run.sh"), std::string::npos);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "plugin flaky failed: " + failure + "\nthird");
    EXPECT_EQ(report("flaky").stderr, Lines{"third"});
    // The value is from the third run, the last that succeeded.
    EXPECT_EQ(host->values().at("flaky"), Value(Value::Object{{"n", 3}}));
}

// Replaces a plugin while its program hangs, and lets the new run itself tell whether the old
// process was still there.
TEST_F(PluginHostTest, AStoppedRunLeavesNoProcessAndTheNextInstanceWaitsForIt) {
    make();
    // The first run hangs; a later one reports whether the first one's process still ran.
    auto manifest = program("slow",
                            "n=$(cat count 2>/dev/null || echo 0); echo $((n + 1)) > count\n"
                            "if [ $n = 0 ]; then echo $$ > pid; exec sleep 30; fi\n"
                            "if kill -0 \"$(cat pid)\" 2>/dev/null; then alive=true; "
                            "else alive=false; fi\n"
                            "echo \"{\\\"alive\\\": $alive}\"",
                            60);
    host->run({{"slow", manifest}});
    auto pidFile = home.path() / "plugins/slow/pid";
    // The id shows that the first run has really begun; replacing the plugin earlier could stop it
    // before it wrote the file.
    ASSERT_TRUE(until([&] { return pidIn(pidFile) > 0; }));
    pid_t child = pidIn(pidFile);
    EXPECT_TRUE(processRuns(child));

    auto changed = manifest;
    // Nothing but the revision differs, and that is enough for the host to stop the old instance
    // and start another.
    changed.revision = "2";
    host->run({{"slow", changed}});
    ASSERT_TRUE(until([&] { return host->values().contains("slow"); }));
    // The script looked when it started, so false means that the old process was gone before the
    // new one ran.
    EXPECT_EQ(host->values().at("slow"), Value(Value::Object{{"alive", false}}));
    EXPECT_FALSE(processRuns(child));
    // Being stopped is no failure, so nothing is logged.
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(report("slow").state, State::running);
}

// The pause in the script leaves time to ask for a refresh while the scheduled run is under way.
TEST_F(PluginHostTest, ARefreshDuringAScheduledRunWaitsAndRunsAgain) {
    make();
    host->run({{"turns", program("turns",
                                 "echo start >> log; sleep 0.3; echo end >> log; "
                                 "echo '{}'",
                                 60)}});
    auto log = home.path() / "plugins/turns/log";
    // "start" in the file shows that the scheduled run has begun.
    ASSERT_TRUE(until([&] { return !fileText(log).empty(); }));
    EXPECT_EQ(perform("turns", "refresh"), "ok");
    // Overlapping runs would give two starts in a row, and a refresh that merely joined the first
    // run would leave one pair. Both pairs are there when `perform` returns, so it waited for the
    // second run.
    EXPECT_EQ(fileText(log), "start\nend\nstart\nend\n");
}

TEST_F(PluginHostTest, ActionsRunTheProgramWithTheirWords) {
    make();
    std::map<std::string, PluginAction> actions{
        {"open", PluginAction{.argument = PluginAction::Argument::optional}},
        {"fail", PluginAction{}},
    };
    // Writes down the plugin's name from the environment and the words it was called with, so the
    // file shows each call.
    host->run({{"acts", program("acts",
                                "if [ \"$1\" = fail ]; then echo '  boom ' >&2; exit 4; fi\n"
                                "echo \"$QUORVANE_PLUGIN|$*\" >> calls",
                                std::nullopt, std::nullopt, actions)}});
    EXPECT_EQ(perform("acts", "open"), "ok");
    EXPECT_EQ(perform("acts", "open", Value::Object{{"b", 1}, {"a", "x/y"}}), "ok");
    EXPECT_EQ(perform("acts", "open", 2.5), "ok");
    // Without an argument the action's name is the only word. An object arrives as compact JSON
    // with its keys sorted, so b and a come out as a and b, and the number stays 2.5.
    EXPECT_EQ(fileText(home.path() / "plugins/acts/calls"),
              "acts|open\nacts|open {\"a\":\"x/y\",\"b\":1}\nacts|open 2.5\n");
    // The message names the command and the action, then the stderr text with its outer spaces
    // removed.
    EXPECT_EQ(perform("acts", "fail"), "./run.sh fail: boom");
    // The failure goes to the caller of the action and not to the log.
    EXPECT_TRUE(logged.empty());
    // An action other than refresh doesn't count as a run, so the plugin is still starting.
    EXPECT_EQ(report("acts").state, State::starting);
}

TEST_F(PluginHostTest, DeckFilePluginsRunInTheDeckFolder) {
    make();
    // Used for the manifest alone; its source and command are replaced below.
    auto manifest = program("deck", "");
    manifest.source = PluginManifest::Source::deckFile();
    // The program prints the directory it was started in as its value.
    manifest.run = std::vector<std::string>{"sh", "-c", "printf '{\"pwd\": \"%s\"}' \"$PWD\""};
    host->run({{"deck", manifest}});
    EXPECT_EQ(perform("deck", "refresh"), "ok");
    // The expected path has its symbolic links resolved, since the temporary folder may lie behind
    // one and the shell can report the resolved path.
    EXPECT_EQ(host->values().at("deck"),
              Value(Value::Object{{"pwd", std::filesystem::canonical(home.path()).string()}}));
}

} // namespace
} // namespace quorvane::testing
