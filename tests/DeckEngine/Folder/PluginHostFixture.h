/*
 * Gives plugin host tests a common course: `make` builds the host, `program` writes a script and
 * returns its manifest, and `until` or `perform` runs the loop until something has happened. Tasks
 * on the loop advance only inside those calls and the teardown, so a test can look at the host
 * between them without locks. The host reports back through callbacks that write into the
 * fixture's own fields.
 */
#pragma once

// A plugin host on a private loop, with plugin programs written as sh scripts into a
// temporary deck folder and a clock that moves only when a test moves it.
#include "DeckEngine/Folder/PluginHost.h"
#include "Support/FileText.h"
#include "Support/TempHome.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvane::testing {

// `host` stays null until a test calls `make`. Its callbacks capture the fixture, so it must not
// outlive the other members: it is declared last and reset in `TearDown`.
class PluginHostTest : public ::testing::Test {
protected:
    using Clock = PluginHost::Clock;
    using Values = std::map<std::string, std::string>;

    TempHome home;
    asio::io_context io;
    // A fixed start far from the clock's epoch. Since it stands still, a test can compare a run's
    // time with it for equality.
    Clock::time_point time = Clock::time_point(std::chrono::hours(500000));
    std::vector<std::string> logged;
    int changes = 0;
    std::unique_ptr<PluginHost> host;

    // The timeout runs in real time, not on `time`. Its default of 30 seconds is longer than the
    // 15 that `until` waits, so a test about hanging programs has to pass a shorter one.
    void make(std::vector<PluginHost::BuiltIn> builtIns = {}, PluginHost::ToolMaker tool = {},
              std::chrono::duration<double> timeout = std::chrono::seconds(30)) {
        host = std::make_unique<PluginHost>(io.get_executor(),
                                            PluginHost::Setup{.builtIns = std::move(builtIns),
                                                              .folder = home.path(),
                                                              .tool = std::move(tool),
                                                              .clock = [this] { return time; },
                                                              .timeout = timeout});
        // Set before a test can call `run`, so no entry from a plugin is missed.
        host->onChange = [this] { ++changes; };
        host->log = [this](const std::string& entry) { logged.push_back(entry); };
    }

    // The host goes first, so its tasks are told to stop while the loop still exists. `poll`
    // doesn't block, and the rounds end once one has run nothing, or after 100.
    void TearDown() override {
        host.reset();
        // Let the stopped instances' tasks end.
        for (int i = 0; i < 100 && io.poll() > 0; ++i) {
        }
    }

    // Creating a folder that exists already is no error, so a name can be used again.
    std::filesystem::path pluginFolder(const std::string& name) {
        auto folder = home.path() / "plugins" / name;
        std::filesystem::create_directories(folder);
        return folder;
    }

    // A plugin folder whose program is "./run.sh" with this body.
    PluginManifest program(const std::string& name, const std::string& body,
                           std::optional<double> every = std::nullopt,
                           std::optional<Values> values = std::nullopt,
                           std::map<std::string, PluginAction> actions = {}) {
        auto folder = pluginFolder(name);
        auto script = folder / "run.sh";
        // The temporary stream closes at the end of this statement, so the script is written out
        // completely before it is made executable and run.
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0755);
        // Added whatever actions the caller passes, so `perform(name, "refresh")` works for each
        // program; an entry passed under that name is overwritten.
        actions["refresh"] = PluginAction{};
        return PluginManifest{.name = name,
                              .source = PluginManifest::Source::inFolder(folder),
                              .version = std::nullopt,
                              .about = std::nullopt,
                              .run = std::vector<std::string>{"./run.sh"},
                              .every = every,
                              .actions = std::move(actions),
                              .values = std::move(values),
                              .revision = "",
                              .isTool = false};
    }

    // Has no program to run and one action that requires an argument. With `tool` set, the source
    // is a folder path that the fixture doesn't create.
    static PluginManifest builtInManifest(const std::string& name, bool tool = false) {
        return PluginManifest{
            .name = name,
            .source = tool ? PluginManifest::Source::inFolder("/nowhere/" + name)
                           : PluginManifest::Source::builtIn(),
            .version = std::nullopt,
            .about = std::nullopt,
            .run = std::nullopt,
            .every = std::nullopt,
            .actions = {{"focus", PluginAction{.argument = PluginAction::Argument::required}}},
            .values = std::nullopt,
            .revision = "",
            .isTool = tool};
    }

    // Runs the loop until `done` holds (false after 15 seconds).
    template <class Done> bool until(Done done) {
        // Uses the steady clock because `time` stands still and would never reach a deadline.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // An `io_context` that has run out of work is stopped and would return at once from
            // later runs until it is restarted.
            io.restart();
            // The wait is short so that `done` is asked again even when no handler runs, for
            // example when it looks at a file a script writes.
            io.run_one_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // `later` shifts only the moment the report is made for; the fixture's clock stays put. An
    // unknown name fails the test but still returns an empty report.
    PluginHost::Report report(const std::string& name, Clock::duration later = {}) {
        auto reports = host->reports(time + later);
        EXPECT_TRUE(reports.contains(name)) << name;
        return reports[name];
    }

    // True once a run has ended, well or badly. A missing name is just false, because this is
    // asked repeatedly while waiting.
    bool ran(const std::string& name) {
        auto reports = host->reports(time);
        return reports.contains(name) && reports[name].lastRun.has_value();
    }

    // An action started on the loop; `outcome` is set when it ends: "ok", the failure's
    // text, or "cancelled".
    struct Pending {
        // Shared with the completion handler, so copies of a `Pending` see the same outcome and
        // the handler may run after they are gone.
        std::shared_ptr<std::optional<std::string>> outcome =
            std::make_shared<std::optional<std::string>>();
        bool done() const { return outcome->has_value(); }
    };

    // Returns before the action has done anything; the loop must be run for it to advance.
    Pending start(const std::string& plugin, const std::string& action, Value argument = {}) {
        Pending pending;
        asio::co_spawn(io, host->perform(plugin, action, std::move(argument)),
                       [outcome = pending.outcome](std::exception_ptr error) {
                           // A null exception pointer means the action ended normally.
                           if (!error) {
                               *outcome = "ok";
                               return;
                           }
                           try {
                               std::rethrow_exception(error);
                           } catch (const Command::Failure& failure) {
                               *outcome = failure.description();
                           } catch (const std::exception& other) {
                               *outcome = isCancellation(other) ? "cancelled" : other.what();
                           }
                       });
        return pending;
    }

    // Performs an action to its end.
    std::string perform(const std::string& plugin, const std::string& action, Value argument = {}) {
        auto pending = start(plugin, action, std::move(argument));
        // If time runs out the test is marked failed and goes on, with "unfinished" as the result.
        EXPECT_TRUE(until([&] { return pending.done(); }));
        return pending.outcome->value_or("unfinished");
    }
};

} // namespace quorvane::testing
