/*
 * Polls a plugin's script for its workspaces and terminals, and runs it again with extra words to
 * show or open one. readings() starts a loop that runs the script, hands the output to
 * checkToolOutput and pushes one timed reading per round; focus() and create() run it the same way
 * but drop the output. Decoding goes from the outer object inwards, then ids are checked for
 * duplicates, then visible terminals are held against the frontmost application. A script that
 * fails or prints something unusable raises Command::Failure, which a poll turns into a failed
 * reading and the other calls let through.
 */
#include "DeckEngine/Folder/ToolScript.h"

#include "Async/Blocking.h"
#include "Async/Sleep.h"
#include "DeckEngine/Folder/PluginProgram.h"
#include "DeckEngine/Language/DeckDecoding.h"
#include "Text/Unicode.h"

#include <algorithm>
#include <set>

namespace quorvane {

namespace {

// The decoded top level of the script's output; `workspaces` stays empty when `running` is false.
struct Output {
    bool running = false;
    std::vector<ToolWorkspace> workspaces;
};

std::string nonEmptyId(const Json5Decoder& decoder) {
    const std::string& id = decoder.string();
    if (id.empty()) {
        throw decoder.dataCorrupted("an id is text that isn't empty");
    }
    return id;
}

// Brings both ways of writing a device to one form: "/dev/pts/3" and "pts/3" both give "pts/3". An
// empty text, or "/dev/" with nothing after it, counts as no device.
std::optional<std::string> terminalDevice(std::optional<std::string> tty) {
    constexpr std::string_view dev = "/dev/";
    if (tty && tty->starts_with(dev)) {
        tty->erase(0, dev.size());
    }
    if (tty && tty->empty()) {
        return std::nullopt;
    }
    return tty;
}

ToolTerminal decodeTerminal(const Json5Decoder& decoder) {
    // Refusing unknown keys first makes a misspelt optional key an error; otherwise the terminal
    // would quietly take the default for it.
    rejectUnknownKeys(decoder, {"id", "tty", "visible"}, "a terminal");
    ToolTerminal terminal{.id = nonEmptyId(decoder.required("id")),
                          .tty = std::nullopt,
                          .visible = false,
                          .screen = std::nullopt,
                          .records = {}};
    auto string = [](const Json5Decoder& d) { return d.string(); };
    auto boolean = [](const Json5Decoder& d) { return d.boolean(); };
    terminal.tty = terminalDevice(decodeIfPresent(decoder, "tty", string));
    terminal.visible = decodeIfPresent(decoder, "visible", boolean).value_or(false);
    return terminal;
}

ToolWorkspace decodeWorkspace(const Json5Decoder& decoder) {
    rejectUnknownKeys(decoder, {"id", "title", "selected", "folder", "terminals"}, "a workspace");
    auto string = [](const Json5Decoder& d) { return d.string(); };
    auto boolean = [](const Json5Decoder& d) { return d.boolean(); };
    // `name` and `topic` can't come from the script: they aren't among the accepted keys, so they
    // stay unset here.
    ToolWorkspace workspace{.id = nonEmptyId(decoder.required("id")),
                            .title = decoder.required("title").string(),
                            .selected = false,
                            .name = std::nullopt,
                            .topic = std::nullopt,
                            .folder = std::nullopt,
                            .terminals = {}};
    workspace.selected = decodeIfPresent(decoder, "selected", boolean).value_or(false);
    workspace.folder = decodeIfPresent(decoder, "folder", string);
    workspace.terminals = decodeList(decoder.required("terminals"), decodeTerminal);
    return workspace;
}

Output decodeOutput(const Json5Decoder& decoder) {
    rejectUnknownKeys(decoder, {"running", "workspaces"}, "a tool");
    Output output;
    output.running = decoder.required("running").boolean();
    // When the tool isn't running, `workspaces` is neither required nor decoded, though it is
    // still an accepted key.
    if (output.running) {
        output.workspaces = decodeList(decoder.required("workspaces"), decodeWorkspace);
    }
    return output;
}

// Fails on the first id that an earlier workspace, or an earlier terminal of any workspace,
// has too.
void checkUniqueIds(const std::vector<ToolWorkspace>& workspaces) {
    // The sets hold views into the ids of `workspaces`, so the vector must not change while they
    // are in use.
    std::set<std::string_view> workspaceIds;
    // Declared outside the loop so that terminal ids are compared across all workspaces, not just
    // within one.
    std::set<std::string_view> terminalIds;
    for (std::size_t i = 0; i < workspaces.size(); ++i) {
        const auto& workspace = workspaces[i];
        std::string at = "workspaces[" + std::to_string(i) + "]";
        if (!workspaceIds.insert(workspace.id).second) {
            throw Command::Failure(at + ".id: \"" + workspace.id + "\" is another workspace's too");
        }
        for (std::size_t j = 0; j < workspace.terminals.size(); ++j) {
            const auto& id = workspace.terminals[j].id;
            if (!terminalIds.insert(id).second) {
                throw Command::Failure(at + ".terminals[" + std::to_string(j) + "].id: \"" + id +
                                       "\" is another terminal's too");
            }
        }
    }
}

// Takes its arguments by value so that the coroutine's frame owns them while it is suspended,
// whatever becomes of the caller's copies. A status other than 0 throws, so a returned result is
// one of a run that ended with 0.
Awaitable<Command::Result> runScript(ToolScript::Script script, std::vector<std::string> words) {
    Command::Spec spec = PluginProgram::spec({.plugin = script.name,
                                              .words = script.command,
                                              .extra = std::move(words),
                                              .folder = script.folder});
    Command::Result result = co_await Command::outcome(spec);
    if (result.status != 0) {
        throw Command::Failure(
            PluginProgram::exitText(result.status, PluginProgram::errorLines(result.errors)));
    }
    co_return result;
}

// One round of polling. Failures of the script and of its output come back as a failed reading, so
// the loop that calls this goes on to the next round.
Awaitable<Reading<ToolWorkspace>> poll(const ToolScript::Script& script,
                                       const ToolScript::Desktop& desktop) {
    std::optional<std::int32_t> frontmost;
    if (desktop.frontmost) {
        frontmost = co_await TerminalApp::frontmost(desktop.frontmost);
    } else {
        frontmost = co_await TerminalApp::frontmost();
    }
    try {
        std::vector<std::string> none;
        Command::Result result = co_await runScript(script, none);
        // Finding the application behind a terminal reads /proc: off the loop.
        auto check = [output = std::move(result.output), frontmost, hosting = desktop.hosting] {
            return ToolScript::checkToolOutput(output, frontmost, hosting);
        };
        // The check owns the output and its own copy of `hosting`, so nothing it uses off the loop
        // belongs to this coroutine's locals.
        co_return co_await runBlocking(std::move(check));
    } catch (const Command::Failure& failure) {
        co_return Reading<ToolWorkspace>::failed(failure.description());
    } catch (const std::exception& error) {
        // Cancellation has to get past this handler: as a failed reading it would keep the polling
        // loop going.
        rethrowIfCancellation(error);
        co_return Reading<ToolWorkspace>::failed(error.what());
    }
}

Awaitable<void> pollUntilCancelled(ToolScript::Script script, ToolScript::Desktop desktop,
                                   Stream<ToolRead>::Sink sink) {
    for (;;) {
        // Taken before the script starts, so a reading carries the time its poll began, not the
        // time the script finished.
        auto at = std::chrono::system_clock::now();
        Reading<ToolWorkspace> reading = co_await poll(script, desktop);
        // Must be asked before the reading is moved into the sink.
        bool offline = std::holds_alternative<Reading<ToolWorkspace>::Offline>(reading.value);
        sink.push(ToolRead{std::move(reading), at});
        std::chrono::duration<double> pause(script.every);
        if (offline) {
            // With `every` at 2 an offline tool is polled again after 5 seconds, an online or
            // failed one after 2; with `every` at 60 the pause is 60 either way.
            pause = std::max<std::chrono::duration<double>>(pause, ToolScript::offlinePause);
        }
        // The pause starts after the poll has ended, so runs within one stream don't overlap and a
        // slow script stretches the period. The loop has no exit of its own and ends by an
        // exception, such as cancellation, from one of its awaits.
        co_await sleep(std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause));
    }
}

// Drops the result but keeps the status check, which runScript has made by then.
Awaitable<void> runChecked(ToolScript::Script script, std::vector<std::string> words) {
    co_await runScript(std::move(script), std::move(words));
}

} // namespace

std::optional<ToolScript::Script> ToolScript::scriptFor(const PluginManifest& manifest) {
    // These tests also guard the dereferences of `run` and `every` below, and ensure that the
    // command has at least a program.
    if (!manifest.isTool || !manifest.run || manifest.run->empty() || !manifest.every ||
        manifest.source.kind != PluginManifest::Source::Kind::folder) {
        return std::nullopt;
    }
    return Script{.name = manifest.name,
                  .command = *manifest.run,
                  .folder = manifest.source.folder,
                  .every = *manifest.every};
}

ToolScript::ToolScript(Executor executor, Script script)
    : ToolScript(std::move(executor), std::move(script), Desktop()) {}

ToolScript::ToolScript(Executor executor, Script script, Desktop desktop)
    : executor_(std::move(executor)), script_(std::move(script)), desktop_(std::move(desktop)) {}

Stream<ToolRead> ToolScript::readings() {
    // The stream gets copies of the script and the desktop, so its polling doesn't refer back to
    // this object.
    return Stream<ToolRead>(executor_,
                            [script = script_, desktop = desktop_](Stream<ToolRead>::Sink sink) {
                                return pollUntilCancelled(script, desktop, std::move(sink));
                            });
}

// For workspace "w1" and terminal "t1" the script's command is followed by the words focus, w1 and
// t1; without a terminal the last word is left out.
Awaitable<void> ToolScript::focus(std::string workspaceId, std::optional<std::string> terminalId) {
    std::vector<std::string> words{"focus", std::move(workspaceId)};
    if (terminalId) {
        words.push_back(std::move(*terminalId));
    }
    return runChecked(script_, std::move(words));
}

Awaitable<void> ToolScript::create(std::optional<std::string> folder) {
    std::vector<std::string> words{"new"};
    if (folder) {
        words.push_back(std::move(*folder));
    }
    return runChecked(script_, std::move(words));
}

Awaitable<Command::Result> ToolScript::run(std::vector<std::string> words) const {
    return runScript(script_, std::move(words));
}

Reading<ToolWorkspace> ToolScript::checkToolOutput(std::string_view output,
                                                   std::optional<std::int32_t> frontmost,
                                                   const Hosting& hosting) {
    std::string_view trimmed = text::trimmed(output);
    if (trimmed.empty()) {
        throw Command::Failure("printed nothing: a tool prints { running, workspaces } as JSON");
    }
    Output decoded;
    try {
        decoded = decodeJson5Document(trimmed, decodeOutput);
    } catch (const DeckFileError& error) {
        // Rethrown as Command::Failure so that callers meet one type for everything wrong with the
        // output.
        throw Command::Failure(error.description());
    }
    if (!decoded.running) {
        return Reading<ToolWorkspace>::offline();
    }
    checkUniqueIds(decoded.workspaces);
    for (auto& workspace : decoded.workspaces) {
        for (auto& terminal : workspace.terminals) {
            // A terminal the script calls hidden stays hidden without a lookup, and one without a
            // device keeps the script's word, as there is nothing to look up.
            if (!terminal.visible || !terminal.tty) {
                continue;
            }
            auto app =
                hosting ? hosting(*terminal.tty) : TerminalApp::hostingTerminal(*terminal.tty);
            // Where no hosting application is found, the script's `visible` stands. Otherwise an
            // application with pid 900 keeps its terminal visible when `frontmost` is 900, and
            // hides it when that is 812 or unknown.
            if (app) {
                terminal.visible = frontmost && app->pid == *frontmost;
            }
        }
    }
    return Reading<ToolWorkspace>::online(std::move(decoded.workspaces));
}

} // namespace quorvane
