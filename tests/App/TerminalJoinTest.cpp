/*
 * Drives a terminal tool's plugin end to end on one io_context, with no real terminal behind it. A
 * read pushed into the scripted tool's sink passes through TerminalJoin and comes out as a plugin
 * value, which a detached coroutine collects in `received`. Actions go the other way: `perform`
 * runs one on the plugin, and the tool records the focus or create call it causes. Nothing moves
 * unless the test runs the loop, so the helpers spin it after each push or action before anything
 * is checked.
 */
#include "App/TerminalJoin.h"

#include "App/Agents.h"
#include "Async/Sleep.h"
#include "Process/Command.h"
#include "Support/TempHome.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// A terminal tool whose reads the test hands in, and which records focus and create calls.
class ScriptedTool : public TerminalSource {
public:
    // Empty until the stream's producer coroutine has started, so a read can be pushed only after
    // the loop has run with a consumer waiting.
    std::optional<Stream<ToolRead>::Sink> sink;
    std::vector<std::pair<std::string, std::optional<std::string>>> focused;
    std::vector<std::optional<std::string>> created;
    Executor executor;
    // Polled by the producer about once a millisecond; setting it lets the coroutine return, which
    // ends the stream.
    bool finish = false;

    explicit ScriptedTool(Executor e) : executor(std::move(e)) {}
    std::string name() const override { return "Scripted"; }
    Stream<ToolRead> readings() override {
        // The producer yields nothing itself. It hands its sink to the test and then stays
        // suspended in short sleeps, because returning would close the stream.
        return Stream<ToolRead>(executor, [this](Stream<ToolRead>::Sink s) -> Awaitable<void> {
            sink = s;
            while (!finish) {
                co_await sleep(std::chrono::milliseconds(1));
            }
        });
    }
    Awaitable<void> focus(std::string workspace, std::optional<std::string> terminal) override {
        focused.emplace_back(std::move(workspace), std::move(terminal));
        co_return;
    }
    Awaitable<void> create(std::optional<std::string> folder) override {
        created.push_back(std::move(folder));
        co_return;
    }
};

ToolRead online(std::vector<ToolWorkspace> workspaces) {
    return {Reading<ToolWorkspace>::online(std::move(workspaces)),
            std::chrono::system_clock::now()};
}

ToolWorkspace workspace(std::string id, std::string title) {
    ToolWorkspace w;
    w.id = std::move(id);
    w.title = std::move(title);
    return w;
}

struct TerminalJoinTest : ::testing::Test {
    quorvane::testing::TempHome home;
    // Declared before the objects built on its executor, so it is destroyed after them.
    asio::io_context io;
    std::unique_ptr<Agents> agents;
    std::unique_ptr<TerminalJoin> join;
    std::shared_ptr<ScriptedTool> tool;
    std::optional<Stream<Value>> values;
    std::optional<PluginHost::BuiltIn> plugin;

    void SetUp() override {
        Agents::Setup setup;
        setup.home = home.path();
        setup.socket = home.path() / "agents.sock";
        setup.sessionsFile = home.path() / "sessions.json";
        setup.clock = [] { return std::chrono::system_clock::now(); };
        // Answers true whatever it is asked, so no result depends on the processes of the machine
        // running the tests.
        setup.isAlive = [](std::int32_t, double) { return true; };
        agents = std::make_unique<Agents>(io.get_executor(), setup);
        join = std::make_unique<TerminalJoin>(io.get_executor(), *agents);
        tool = std::make_shared<ScriptedTool>(io.get_executor());
        // The lower-case manifest name, not the tool's own "Scripted", is the prefix that the
        // failure texts below expect.
        plugin = join->builtIn(PluginManifest::tool({.name = "scripted", .opens = true}), tool);
        values = plugin->values();
        asio::co_spawn(
            io,
            [this]() -> Awaitable<void> {
                // An empty optional from the stream means that it ended, and only then is `ended`
                // set.
                while (auto value = co_await values->next()) {
                    received.push_back(std::move(*value));
                }
                ended = true;
            },
            asio::detached);
        spin();
    }

    // Lets the loop run the handlers that are ready.
    void spin() {
        // A context that has run out of work stays stopped, and polling it would then return at
        // once; restart clears that state.
        io.restart();
        for (int i = 0; i < 50; ++i) {
            io.poll();
        }
    }

    // The values the plugin yielded since the last call.
    std::vector<Value> received;
    bool ended = false;
    // Returns only the newest value and drops any earlier ones, so an empty result means that
    // nothing was yielded since the last call.
    std::optional<Value> next() {
        spin();
        if (received.empty()) {
            return std::nullopt;
        }
        Value last = received.back();
        received.clear();
        return last;
    }

    void read(ToolRead r) {
        tool->sink->push(std::move(r));
        spin();
    }

    // Runs the action to its end and rethrows what it threw, so a caller sees a failure as if the
    // call were synchronous. It returns void because ASSERT_TRUE leaves the function with a plain
    // return.
    void perform(const std::string& action, Value argument) {
        std::exception_ptr error;
        bool done = false;
        auto task = plugin->perform(action, std::move(argument));
        asio::co_spawn(io, std::move(task), [&](std::exception_ptr e) {
            error = e;
            done = true;
        });
        spin();
        ASSERT_TRUE(done);
        if (error) {
            std::rethrow_exception(error);
        }
    }

    // Catches only Command::Failure; an exception of another type passes through and fails the
    // test.
    std::string failureOf(const std::string& action, Value argument) {
        try {
            perform(action, std::move(argument));
        } catch (const Command::Failure& failure) {
            return failure.description();
        }
        return "no failure";
    }
};

} // namespace

TEST_F(TerminalJoinTest, ThePluginValueFollowsTheReads) {
    ASSERT_TRUE(tool->sink.has_value());
    EXPECT_FALSE(next().has_value()) << "no value before the first read";

    read({Reading<ToolWorkspace>::failed("it broke"), std::chrono::system_clock::now()});
    EXPECT_EQ(next()->jsonText(), R"({"error":"it broke","running":false,"workspaces":[]})");

    read(online({workspace("@1", "one")}));
    auto first = next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->member("running"), Value(true));
    EXPECT_TRUE(first->member("error").isNull());
    EXPECT_EQ(first->member("workspaces").member("0").member("id").text(), "@1");

    // The list is the same but the timestamp is taken anew, so the time of a read alone does not
    // count as a change.
    read(online({workspace("@1", "one")}));
    EXPECT_FALSE(next().has_value()) << "an unchanged poll yields nothing";

    // A failure after a good read keeps the last workspaces, marked stale, and leaves `running`
    // true. The failure at the start had no earlier list to keep, hence its false and its empty
    // array.
    read({Reading<ToolWorkspace>::failed("gone wrong"), std::chrono::system_clock::now()});
    auto failed = next();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->member("running"), Value(true));
    EXPECT_EQ(failed->member("error").text(), "gone wrong");
    EXPECT_EQ(failed->member("workspaces").member("0").member("stale"), Value(true));

    // Offline is no failure: the old workspaces go and the error key is absent altogether.
    read({Reading<ToolWorkspace>::offline(), std::chrono::system_clock::now()});
    EXPECT_EQ(next()->jsonText(), R"({"running":false,"workspaces":[]})");
}

TEST_F(TerminalJoinTest, FocusNeedsAWorkspaceIdAndNewTakesOnlyAFolderText) {
    read(online({workspace("@1", "one")}));
    perform("focus", Value("@1"));
    Value::Object byObject{{"id", Value("@1")}, {"agent", Value(true)}};
    perform("focus", Value(byObject));
    ASSERT_EQ(tool->focused.size(), 2u);
    EXPECT_EQ(tool->focused[0], std::make_pair(std::string("@1"), std::optional<std::string>()));

    Value::Object numberId{{"id", Value(3)}};
    EXPECT_EQ(failureOf("focus", Value(numberId)), "scripted.focus needs a workspace's id");
    EXPECT_EQ(failureOf("focus", Value()), "scripted.focus needs a workspace's id");

    // Each argument is paired with the folder the tool should get. A number is taken as its text,
    // so 3 becomes "3", while an empty text, an array or an object opens a terminal without a
    // folder instead of failing.
    const std::vector<std::pair<Value, std::optional<std::string>>> cases{
        {Value(), std::nullopt},
        {Value("/tmp/a b"), "/tmp/a b"},
        {Value(3), "3"},
        {Value(""), std::nullopt},
        {Value(Value::Array{Value("/tmp")}), std::nullopt},
        {Value(Value::Object{{"path", Value("/tmp")}}), std::nullopt},
    };
    for (const auto& [argument, folder] : cases) {
        tool->created.clear();
        perform("new", argument);
        ASSERT_EQ(tool->created.size(), 1u) << argument.jsonText();
        EXPECT_EQ(tool->created[0], folder) << argument.jsonText();
    }
}

TEST_F(TerminalJoinTest, AToolWhoseStreamEndsEndsItsPluginStream) {
    read(online({workspace("@1", "one")}));
    ASSERT_TRUE(next().has_value());
    tool->finish = true;
    // The producer notices `finish` only when its sleep expires, so this waits for handlers where
    // spin would merely poll. The wait is bounded at 100 × 10 ms, about a second.
    for (int i = 0; i < 100 && !ended; ++i) {
        io.run_one_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended);
}
