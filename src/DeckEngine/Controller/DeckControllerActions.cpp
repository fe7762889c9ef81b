// The action runner: one list of a key's or a trigger's actions, in order, stopping at the
// first failure.
#include "DeckEngine/Controller/DeckController.h"
#include "Platform/DesktopEntry.h"
#include "Process/Command.h"
#include "Process/ExecutableLookup.h"
#include "Text/Joined.h"
#include "Text/Unicode.h"

#include <cctype>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace quorvane {

namespace {

// Counted in characters, not bytes, so the cut never splits one.
constexpr std::size_t loggedOutput = 2000;
// Stands in the log for the key that a trigger's run doesn't have.
const std::string triggerName = "a trigger";

// The last `count` characters (grapheme clusters) of a text.
std::string lastCharacters(const std::string& text, std::size_t count) {
    // A character takes at least one byte, so a text of at most `count` bytes can't be too long
    // and needs no boundary search.
    if (text.size() <= count) {
        return text;
    }
    std::vector<std::size_t> boundaries = text::graphemeBoundaries(text);
    // The boundaries end with the text's size, so there are one more than characters.
    if (boundaries.size() <= count + 1) {
        return text;
    }
    // For "abcde" and a count of 2 the boundaries are 0 to 5, six in all; index 6 - 1 - 2 gives 3,
    // and the text from there is "de".
    return text.substr(boundaries[boundaries.size() - 1 - count]);
}

bool sameLetters(std::string_view a, std::string_view b) {
    // The size check comes first because std::equal would otherwise read past a shorter `b`. The
    // casts are needed because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The desktop entry id of the application a name stands for: an entry of that name, else an
// entry of that id, else an entry whose name differs only in letter case; else the name.
std::string applicationId(const std::string& name) {
    std::vector<DesktopEntry> entries = readDesktopEntries(applicationFolders());
    // Three separate passes keep the precedence across the whole list: an exact name in the last
    // entry still wins over a matching id in the first.
    for (const auto& entry : entries) {
        if (entry.name == name) {
            return entry.id;
        }
    }
    for (const auto& entry : entries) {
        if (entry.id == name) {
            return entry.id;
        }
    }
    for (const auto& entry : entries) {
        if (sameLetters(entry.name, name)) {
            return entry.id;
        }
    }
    return name;
}

} // namespace

// The parameters are taken by value so that they live in this coroutine's frame; performAction()
// holds references to them while it waits.
Awaitable<void> DeckController::performActions(std::vector<Action> actions,
                                               std::optional<std::string> key,
                                               std::optional<std::string> phone,
                                               KeyBinding binding) {
    for (const auto& action : actions) {
        co_await performAction(action, key, phone, binding);
    }
}

Awaitable<void> DeckController::performAction(const Action& action,
                                              const std::optional<std::string>& key,
                                              const std::optional<std::string>& phone,
                                              const KeyBinding& binding) {
    // Built afresh for each action: values may have changed while an earlier one waited.
    Expression::Scope scope{root(), binding.item};
    // A page change takes effect at once, while the branches that await let other work on the
    // executor run in between.
    if (const auto* page = std::get_if<Action::Page>(&action.value)) {
        showPage(page->name.text(scope), phone);
    } else if (const auto* open = std::get_if<Action::Open>(&action.value)) {
        std::string target = open->target.text(scope);
        co_await this->open(std::move(target));
    } else if (const auto* create = std::get_if<Action::New>(&action.value)) {
        // The tool bound to the key goes before the chosen one, so a key of another tool opens its
        // tab there.
        std::optional<std::string> tool = binding.tool ? binding.tool : workspacesPlugin_;
        if (!tool) {
            throw Command::Failure("no tool to open a tab in: choose one in Quorvane's menu");
        }
        // Resolved before the plugin is called, so a missing folder fails the action without
        // reaching the plugin.
        Value argument = resolveNewFolder(create->folder, scope);
        std::string name = "new";
        co_await perform(*tool, name, argument);
    } else if (const auto* run = std::get_if<Action::Run>(&action.value)) {
        co_await this->run(*run, scope, key, phone, binding);
    } else if (const auto* plugin = std::get_if<Action::Plugin>(&action.value)) {
        Value argument = pluginArgument(*plugin, scope);
        co_await perform(plugin->plugin, plugin->action, argument);
    } else if (const auto* conditional = std::get_if<Action::Conditional>(&action.value)) {
        bool holds = conditional->condition.evaluate(scope).isTruthy();
        std::vector<Action> chosen = holds ? conditional->then : conditional->otherwise;
        if (!chosen.empty()) {
            // The branch runs as a nested list with the same key, phone and binding. A failure in
            // it passes through here and ends the outer list too.
            co_await performActions(chosen, key, phone, binding);
        }
    } else if (std::holds_alternative<Action::Focus>(action.value)) {
        // Without a bound plugin and item, as in a trigger's run, this does nothing and isn't a
        // failure.
        if (binding.plugin && binding.item) {
            Value id = binding.item->member("id");
            // The plugin gets the bare id, or for an agent an object such as {"id": 7, "agent":
            // true}.
            Value argument = binding.agent ? Value(Value::Object{{"id", id}, {"agent", true}}) : id;
            std::string name = "focus";
            co_await perform(*binding.plugin, name, argument);
        }
    } else if (std::holds_alternative<Action::Ok>(action.value)) {
        // A trigger has no key to mark, so both marking actions pass over it silently.
        if (key) {
            mark(*key, Mark::ok);
        }
    } else if (std::holds_alternative<Action::Alert>(action.value)) {
        if (key) {
            mark(*key, Mark::alert);
        }
    }
}

void DeckController::showPage(const std::string& target, const std::optional<std::string>& phone) {
    // Checked before any phone is touched, so an unknown page leaves them all where they were.
    if (!file_.pages.contains(target)) {
        throw Command::Failure("there's no page \"" + target + "\"");
    }
    if (phone) {
        if (auto state = phones_.find(*phone); state != phones_.end()) {
            // Works as a toggle: a key that shows "music" brings a phone already on "music" back
            // home.
            state->second.page = state->second.page == target ? startPage : target;
        }
    } else {
        Clock::time_point now = Clock::now();
        // A trigger moves every phone and doesn't toggle. Resetting lastPress restarts the
        // returnHome countdown; with an old press the next tick could send the phone straight
        // home.
        for (auto& [id, state] : phones_) {
            state.page = target;
            state.lastPress = now;
        }
    }
    onChange();
}

Awaitable<void> DeckController::open(std::string target) {
    // Rendered from values that plugins and tools supply: never let it pass for an option.
    if (target.starts_with("-")) {
        throw Command::Failure("can't open \"" + target + "\": it begins with \"-\"");
    }
    // Paths are tested before the colon, so "/tmp/a:b" opens as a path and not as a URL. A text
    // with neither form is taken as an application's name.
    if (target.starts_with("/") || target.starts_with("~")) {
        std::filesystem::path path = expandTilde(target);
        co_await opener.openPath(path);
    } else if (target.find(':') != std::string::npos) {
        co_await opener.openURL(target);
    } else {
        std::string id = applicationId(target);
        co_await opener.launch(id);
    }
}

Awaitable<void> DeckController::run(const Action::Run& action, const Expression::Scope& scope,
                                    const std::optional<std::string>& key,
                                    const std::optional<std::string>& phone,
                                    const KeyBinding& binding) {
    std::vector<std::string> texts;
    texts.reserve(action.command.size());
    for (const auto& part : action.command) {
        texts.push_back(part.text(scope));
    }

    Value::Object input;
    std::map<std::string, std::string> environment;
    // Puts a fact in both places a command can read it: the JSON on its input and an environment
    // variable.
    auto fact = [&](const std::string& name, const std::string& value, const char* variable) {
        input.emplace(name, value);
        environment.emplace(variable, value);
    };
    if (phone) {
        // A phone without state has no page, so "page" is left out while "phone" is still given.
        if (auto page = currentPage(*phone)) {
            fact("page", *page, "QUORVANE_PAGE");
        }
        fact("phone", *phone, "QUORVANE_PHONE");
    }
    if (key) {
        fact("key", *key, "QUORVANE_KEY");
    }
    if (binding.item) {
        // The item goes into the JSON only; it has no environment variable.
        input.emplace("item", *binding.item);
    }
    std::string json;
    try {
        json = Value(std::move(input)).jsonText();
    } catch (const ValueJsonError&) {
        // An item that can't be written as JSON doesn't stop the command: it still runs and has
        // the environment variables.
        json.clear();
    }

    // The first part is the program and each further part stays one argument, even with spaces in
    // it. The command must have at least one part, as front() requires.
    Command::Spec spec{
        .executable = texts.front(),
        .arguments = std::vector<std::string>(texts.begin() + 1, texts.end()),
        .folder = folder_,
        .input = std::move(json),
        .environment = std::move(environment),
        .timeout = std::chrono::duration<double>(action.timeout),
    };
    Command::Result result = co_await Command::outcome(spec);
    // Comes before the log entry, so a result that fails here writes no "ran" line; the failure
    // goes up to the caller.
    result.checked(spec.executable, spec.arguments);

    std::string entry = key.value_or(triggerName) + " ran " + text::joined(texts, " ") + "\n" +
                        lastCharacters(result.output, loggedOutput);
    runLog_.append(entry, Clock::now());
}

Value DeckController::pluginArgument(const Action::Plugin& action,
                                     const Expression::Scope& scope) const {
    // For a known tool's "new" the argument is a folder, handled as in the New action: "~" is
    // expanded and the folder must exist. The same action name on another plugin gets its argument
    // unchanged.
    if (action.action == "new" && std::any_of(tools_.begin(), tools_.end(), [&](const Tool& tool) {
            return tool.plugin == action.plugin;
        })) {
        return resolveNewFolder(action.argument, scope);
    }
    if (!action.argument) {
        return nullptr;
    }
    // A lone placeholder passes its value with its type; any other template its text.
    return action.argument->evaluate(scope);
}

void DeckController::actionsFailed(const std::optional<std::string>& key,
                                   const std::exception& error) {
    std::string name = key.value_or(triggerName);
    std::string description = error.what();
    runLog_.append(name + " failed: " + description, Clock::now());
    // The error text is marked private in the system log, as it can contain folders or command
    // details; deck.log holds it in full.
    log_.error("%{public}s failed: %{private}s", name, description);
    // A failed key shows the alert mark on the phones, whereas a failed trigger leaves only the
    // log lines.
    if (key) {
        mark(*key, Mark::alert);
    }
}

} // namespace quorvane
