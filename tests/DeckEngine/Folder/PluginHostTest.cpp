/*
 * Runs a PluginHost against fake built-ins and checks the states, values, logs and action results
 * that it reports. A fake's stream hands out its sink only once its body runs, so a test starts
 * the host, waits with until() for the sink, pushes values through it and waits again before it
 * checks the host. Actions go the other way: the host calls the fake's perform, which records the
 * call and then returns, sleeps or throws. Each call of run() gives the host the whole set of
 * wanted plugins, so leaving one out stops it.
 */
#include "Async/Sleep.h"
#include "DeckEngine/Folder/PluginHostFixture.h"

namespace quorvane::testing {
namespace {

using State = PluginHost::State;

// A built-in whose values a test pushes one by one and whose actions it records.
struct FakeBuiltIn {
    // The callbacks given to the host copy these pointers, so the fake and the host's callbacks
    // share one sink and one list of calls. The optional stays empty until a stream's body has
    // run.
    std::shared_ptr<std::optional<Stream<Value>::Sink>> sink =
        std::make_shared<std::optional<Stream<Value>::Sink>>();
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

    PluginHost::BuiltIn make(asio::io_context& io, PluginManifest manifest,
                             std::vector<std::string>* starts = nullptr) {
        auto executor = io.get_executor();
        std::string name = manifest.name;
        return PluginHost::BuiltIn{
            .manifest = std::move(manifest),
            .values =
                [sink = sink, executor, starts, name] {
                    if (starts) {
                        // Recorded when the host asks for the stream, before its body runs, so the
                        // list shows the order of starts even if no sink is there yet.
                        starts->push_back(name);
                    }
                    return Stream<Value>(executor,
                                         [sink](Stream<Value>::Sink s) -> Awaitable<void> {
                                             *sink = s;
                                             // Keeps the body suspended, so it doesn't finish
                                             // while a test still pushes through the sink.
                                             co_await sleep(std::chrono::hours(1));
                                         });
                },
            .perform = [calls = calls](std::string action, Value argument) -> Awaitable<void> {
                // Recorded before the action sleeps or throws, so a test can tell from the list
                // that a waiting action has begun.
                calls->push_back(action + " " + compactJsonText(argument));
                if (action == "wait") {
                    co_await sleep(std::chrono::hours(1));
                }
                if (action == "fail") {
                    throw Command::Failure("it broke");
                }
            }};
    }

    // Needs a sink: dereferencing the empty optional is undefined, so wait until sink->has_value()
    // first.
    void push(Value value) { (*sink)->push(std::move(value)); }
};

// Says it's running as well as giving an error, so the tests show that the error decides the
// state.
Value withError(std::string error) {
    return Value::Object{{"error", std::move(error)}, {"running", true}};
}

TEST_F(PluginHostTest, BuiltInStatesFollowTheErrorsOfItsValues) {
    FakeBuiltIn agents;
    make({agents.make(io, builtInManifest("agents"))});
    host->run({{"agents", builtInManifest("agents")}});
    EXPECT_EQ(host->pluginState("agents", time), State::starting);
    ASSERT_TRUE(until([&] { return agents.sink->has_value(); }));
    // The first value already has an error and no good one came before it, so the plugin is
    // failed. After a good value the same kind of error makes it stale instead.
    agents.push(withError("can't read"));
    ASSERT_TRUE(until([&] { return host->values().contains("agents"); }));
    EXPECT_EQ(host->pluginState("agents", time), State::failed);
    EXPECT_EQ(host->values().at("agents"), withError("can't read"));
    agents.push(Value::Object{{"running", true}});
    ASSERT_TRUE(until([&] { return host->pluginState("agents", time) == State::running; }));
    agents.push(withError("again"));
    ASSERT_TRUE(until([&] { return host->pluginState("agents", time) == State::stale; }));
    EXPECT_EQ(host->stale(time), (std::set<std::string>{"agents"}));
    EXPECT_EQ(report("agents").error, "again");
    EXPECT_EQ(report("agents").lastRun, time);
    // Only tools log their errors.
    EXPECT_TRUE(logged.empty());
}

TEST_F(PluginHostTest, AToolLogsEachNewErrorOnce) {
    FakeBuiltIn tool;
    // Collects what the host asks the factory for. The list of built-ins is empty here, so "mine"
    // can only come from the factory, and it's asked for just once.
    std::vector<PluginManifest> asked;
    make({}, [&](const PluginManifest& manifest) -> std::optional<PluginHost::BuiltIn> {
        asked.push_back(manifest);
        return tool.make(io, manifest);
    });
    host->run({{"mine", builtInManifest("mine", true)}});
    ASSERT_TRUE(until([&] { return tool.sink->has_value(); }));
    // The first e1 is logged and its repeat isn't. The empty error ends the failure, so the next
    // e1 counts as new, and e2 differs from it: five values, three log lines.
    for (const char* error : {"e1", "e1", "", "e1", "e2"}) {
        tool.push(withError(error));
    }
    // e2 is pushed last, so once it's reported the values before it have been handled too.
    ASSERT_TRUE(until([&] { return report("mine").error == "e2"; }));
    EXPECT_EQ(logged, (std::vector<std::string>{"plugin mine failed: e1", "plugin mine failed: e1",
                                                "plugin mine failed: e2"}));
    EXPECT_EQ(asked, std::vector<PluginManifest>{builtInManifest("mine", true)});
}

TEST_F(PluginHostTest, RunKeepsUnchangedInstancesAndStartsNewOnesInNameOrder) {
    std::vector<std::string> starts;
    FakeBuiltIn b, a, c;
    // Listed as b, a, c, so the expected start order a, b can't come from the order of this list.
    make({b.make(io, builtInManifest("b"), &starts), a.make(io, builtInManifest("a"), &starts),
          c.make(io, builtInManifest("c"), &starts)});
    std::map<std::string, PluginManifest> plugins{{"b", builtInManifest("b")},
                                                  {"a", builtInManifest("a")}};
    host->run(plugins);
    ASSERT_TRUE(until([&] { return a.sink->has_value() && b.sink->has_value(); }));
    EXPECT_EQ(starts, (std::vector<std::string>{"a", "b"}));
    a.push(1);
    b.push(2);
    ASSERT_TRUE(until([&] { return host->values().size() == 2; }));
    // Running the same manifests again neither starts a plugin nor drops a value.
    host->run(plugins);
    host->run(plugins);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(starts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(host->values().size(), 2u);

    // "a" changes and keeps its value, stale, until it publishes; "b" leaves; "c" comes.
    auto changedA = builtInManifest("a");
    // The revision is part of a manifest's equality, so changing it alone is enough to restart the
    // plugin.
    changedA.revision = "2";
    // Without this the sink of the first instance would still be there, and the wait below
    // couldn't tell that the new stream has its own.
    a.sink->reset();
    host->run({{"a", changedA}, {"c", builtInManifest("c")}});
    EXPECT_EQ(host->values(), (std::map<std::string, Value>{{"a", 1}}));
    EXPECT_EQ(host->stale(time), (std::set<std::string>{"a"}));
    EXPECT_EQ(host->pluginState("b", time), std::nullopt);
    ASSERT_TRUE(until([&] { return a.sink->has_value() && starts.size() == 4; }));
    EXPECT_EQ(starts, (std::vector<std::string>{"a", "b", "a", "c"}));
    a.push(3);
    ASSERT_TRUE(until([&] { return host->values().at("a") == Value(3); }));
    EXPECT_TRUE(host->stale(time).empty());
}

TEST_F(PluginHostTest, PerformFindsThePluginAndItsAction) {
    FakeBuiltIn agents;
    make({agents.make(io, builtInManifest("agents"))});
    // Neither "gone" nor "tool" has a built-in behind it. The host still knows them, leaves "gone"
    // starting and refuses their actions with a message of its own.
    host->run({{"agents", builtInManifest("agents")},
               {"gone", builtInManifest("gone")},
               {"tool", builtInManifest("tool", true)}});
    EXPECT_EQ(perform("nothing", "focus"), "there's no plugin nothing running");
    EXPECT_EQ(perform("agents", "zap"), "agents has no action zap");
    EXPECT_EQ(perform("gone", "focus", "w"), "plugin gone isn't available");
    EXPECT_EQ(perform("tool", "focus", "w"), "plugin tool isn't available");
    EXPECT_EQ(host->pluginState("gone", time), State::starting);
    EXPECT_TRUE(agents.calls->empty());

    // The recorded text has its keys sorted, so "agent" comes first although "id" is written first
    // here.
    EXPECT_EQ(perform("agents", "focus", Value::Object{{"id", "w1"}, {"agent", true}}), "ok");
    EXPECT_EQ(*agents.calls, std::vector<std::string>{R"(focus {"agent":true,"id":"w1"})"});
}

TEST_F(PluginHostTest, StoppingAPluginCancelsItsActionsInProgress) {
    FakeBuiltIn agents;
    auto manifest = builtInManifest("agents");
    // The host refuses an action that the manifest doesn't name, so both must be added before the
    // fake can get them.
    manifest.actions["wait"] = PluginAction{};
    manifest.actions["fail"] = PluginAction{};
    make({agents.make(io, manifest)});
    host->run({{"agents", manifest}});
    EXPECT_EQ(perform("agents", "fail"), "it broke");
    auto pending = start("agents", "wait");
    // "fail" is the first recorded call and "wait" the second, so a size of 2 means that "wait" is
    // now sleeping.
    ASSERT_TRUE(until([&] { return agents.calls->size() == 2; }));
    EXPECT_FALSE(pending.done());
    // An empty set stops "agents". Its action must then end at once as "cancelled", not after its
    // hour of sleep.
    host->run({});
    ASSERT_TRUE(until([&] { return pending.done(); }));
    EXPECT_EQ(*pending.outcome, "cancelled");
}

TEST(PluginHostStateTest, StateTextsReadBack) {
    for (auto state : {State::starting, State::running, State::stale, State::failed}) {
        EXPECT_EQ(PluginHost::stateNamed(PluginHost::stateText(state)), state);
    }
    EXPECT_EQ(PluginHost::stateText(State::stale), "stale");
    // Names are matched by case, and an unknown one gives no state instead of a default.
    EXPECT_EQ(PluginHost::stateNamed("Running"), std::nullopt);
}

} // namespace
} // namespace quorvane::testing
