/*
 * Builds manifests from a plugin folder's JSON5 text or from the table of built-ins. For a folder,
 * `fromFolder` checks the name, decodes the text into a `ManifestFile`, passes its fields to
 * `make` and, for a tool, replaces the actions and values with the standard ones. Built-ins go
 * through `tool`, which draws on the same standard actions and values, so both kinds of tool look
 * alike to the deck. `make` is the shared last step that adds "refresh" to whatever has run words.
 * Decoding stops at the first problem by throwing.
 */
#include "DeckEngine/Folder/PluginManifest.h"

#include "DeckEngine/Language/DeckChecks.h"
#include "DeckEngine/Language/DeckDecoding.h"
#include "Text/Unicode.h"
#include "Text/Utf8.h"

#include <algorithm>

namespace quorvane {

namespace {

// Made when asked: the built-in manifests may be built during another file's static
// initialisation, before any constant of this file would be.
PluginAction focusAction() {
    return {PluginAction::Argument::required, "shows a workspace, by its id"};
}
PluginAction newAction() {
    return {PluginAction::Argument::optional,
            "opens a new tab, in a folder if given, and shows it"};
}

// A plugin.json5 as read, before it becomes a manifest.
struct ManifestFile {
    // The plugin's name is not among the fields: it comes from the folder.
    std::optional<std::string> version;
    std::optional<std::string> about;
    std::vector<std::string> run;
    double every = 0;
    std::map<std::string, PluginAction> actions;
    // None when the file has no "values", which differs from an empty object that declares no
    // values.
    std::optional<std::map<std::string, std::string>> values;
    bool tool = false;
};

// Letters, number characters and "_", each character judged by its first scalar.
bool isActionName(const std::string& name) {
    // "tab_2" passes; "tab-2" and an empty name don't. Going by graphemes lets a letter followed
    // by a combining accent count as one letter.
    auto characters = text::graphemes(name);
    if (characters.empty()) {
        return false;
    }
    return std::all_of(characters.begin(), characters.end(), [](std::string_view character) {
        char32_t c = text::toCodePoints(character).front();
        return c == U'_' || text::isAlphabetic(c) || text::isNumeric(c);
    });
}

// Maps true to required, false to none and the text "optional" to optional. Without "argument" the
// default of `PluginAction` stands.
PluginAction decodePluginAction(const Json5Decoder& decoder) {
    rejectUnknownKeys(decoder, {"argument", "about"}, "an action");
    PluginAction action;
    if (auto argument = presentMember(decoder, "argument")) {
        if (const auto* text = argument->value().ifString()) {
            if (*text != "optional") {
                throw argument->dataCorrupted("argument is true, false or \"optional\"");
            }
            action.argument = PluginAction::Argument::optional;
        } else {
            // Anything that is neither text nor a boolean is left for `boolean` to reject.
            action.argument = argument->boolean() ? PluginAction::Argument::required
                                                  : PluginAction::Argument::none;
        }
    }
    action.about =
        decodeIfPresent(decoder, "about", [](const Json5Decoder& d) { return d.string(); });
    return action;
}

std::map<std::string, PluginAction> decodeActions(const Json5Decoder& decoder) {
    std::map<std::string, PluginAction> actions;
    for (const auto& member : decoder.object()) {
        actions.emplace(member.key, decodePluginAction(decoder.child(member.value)));
    }
    // Names are checked after every action has been decoded, so a mistake inside an action is
    // reported before a bad name.
    for (const auto& [name, action] : actions) {
        // Reserved because `make` inserts its own "refresh" and would silently replace one
        // declared here.
        if (name == "refresh") {
            throw decoder.dataCorrupted("refresh is every plugin's own: it runs the plugin now");
        }
        if (!isActionName(name)) {
            throw decoder.dataCorrupted("\"" + name +
                                        "\": an action's name is letters, digits and _");
        }
    }
    return actions;
}

// Decodes and checks a whole plugin file. Unknown keys are rejected first, then the protocol, and
// the tool rules come last because they depend on the actions and values already read.
ManifestFile decodeManifestFile(const Json5Decoder& decoder) {
    rejectUnknownKeys(decoder,
                      {"protocol", "version", "about", "run", "every", "actions", "values", "tool"},
                      "a plugin");
    const std::string protocolText = "write protocol: 1, the version of plugins this Quorvane runs";
    auto protocol = presentMember(decoder, "protocol");
    if (!protocol) {
        // Located at the absent key, as there is no member to point to.
        throw decoder.dataCorruptedAt("protocol", protocolText);
    }
    const double* number = protocol->value().ifNumber();
    if (number == nullptr) {
        // Called for the type error it throws, its result being unused; should it return, the next
        // check still rejects the value.
        protocol->integer();
    }
    // Compared as a floating-point number, so 1.0 is accepted as well as 1, while 1.5 or 2 gets
    // the protocol text.
    if (number == nullptr || *number != 1) {
        throw protocol->dataCorrupted(protocolText);
    }
    ManifestFile file;
    auto text = [](const Json5Decoder& d) { return d.string(); };
    file.version = decodeIfPresent(decoder, "version", text);
    file.about = decodeIfPresent(decoder, "about", text);
    file.run = decodeRunWords(decoder);
    file.every = decodeEvery(decoder);
    auto actions = presentMember(decoder, "actions");
    if (actions) {
        file.actions = decodeActions(*actions);
    }
    // The decoder is kept beyond this block so that the tool check below can place its error at
    // "values".
    auto values = presentMember(decoder, "values");
    if (values) {
        std::map<std::string, std::string> declared;
        for (const auto& member : values->object()) {
            declared.emplace(member.key, values->child(member.value).string());
        }
        file.values = std::move(declared);
    }
    file.tool = decodeIfPresent(decoder, "tool", [](const Json5Decoder& d) {
                    return d.boolean();
                }).value_or(false);
    // A tool's actions and values are fixed, so the file may do no more than name "focus" and
    // "new".
    if (file.tool) {
        for (const auto& [name, action] : file.actions) {
            if (name != "focus" && name != "new") {
                // `actions` is set here: `file.actions` has entries only if the member was
                // present.
                throw actions->dataCorrupted(
                    "a tool's actions are focus, which every tool has, and new, if it opens tabs");
            }
        }
        // Tests for the member, not its content, so even an empty "values" object is refused for a
        // tool.
        if (values) {
            throw values->dataCorrupted(
                "a tool's values are running and workspaces, as it prints them");
        }
    }
    return file;
}

std::string folderName(const std::filesystem::path& folder) {
    auto name = folder.filename();
    // A path with a trailing separator has an empty file name: for "plugins/clock/" the parent
    // path is "plugins/clock", which gives "clock".
    if (name.empty()) {
        name = folder.parent_path().filename();
    }
    return name.string();
}

} // namespace

// Moves the spec into a manifest without checking it; names and actions must have been checked by
// the caller. It doesn't set `isTool`, which `fromFolder` does afterwards.
PluginManifest PluginManifest::make(Spec spec) {
    PluginManifest manifest;
    manifest.name = std::move(spec.name);
    manifest.source = std::move(spec.source);
    manifest.version = std::move(spec.version);
    manifest.about = std::move(spec.about);
    manifest.run = std::move(spec.run);
    manifest.every = spec.every;
    manifest.actions = std::move(spec.actions);
    manifest.values = std::move(spec.values);
    // Without run words there is nothing to run again, so no "refresh" is offered and the host
    // rejects that action as unknown.
    if (manifest.run) {
        manifest.actions.insert_or_assign("refresh", refreshAction());
    }
    return manifest;
}

PluginManifest PluginManifest::fromFolder(const std::filesystem::path& folder,
                                          std::string_view json) {
    std::string name = folderName(folder);
    // Checked before the text is parsed, so a badly named folder fails with this problem alone,
    // whatever its file contains.
    if (auto nameProblem = problem(name)) {
        throw DeckFileError({*nameProblem});
    }
    ManifestFile file = decodeJson5Document(json, decodeManifestFile);
    // Read now because the actions are moved into the manifest below.
    bool declaresNew = file.actions.contains("new");
    PluginManifest manifest = make({.name = std::move(name),
                                    .source = Source::inFolder(folder),
                                    .version = std::move(file.version),
                                    .about = std::move(file.about),
                                    .run = std::move(file.run),
                                    .every = file.every,
                                    .actions = std::move(file.actions),
                                    .values = std::move(file.values)});
    if (file.tool) {
        manifest.isTool = true;
        // Replaces the whole map, which drops the file's own descriptions and the "refresh" that
        // `make` may have added. "new" returns only if the file declared it.
        manifest.actions = {{"focus", focusAction()}};
        if (declaresNew) {
            manifest.actions.emplace("new", newAction());
        }
        manifest.values = toolValues();
    }
    return manifest;
}

// The manifest of a tool that the app implements. Its source is what leads the host to look for
// the implementation among its built-ins by name, and having no run words it gets no "refresh".
PluginManifest PluginManifest::tool(ToolSpec spec) {
    std::map<std::string, PluginAction> actions{{"focus", focusAction()}};
    if (spec.opens) {
        actions.emplace("new", newAction());
    }
    return make({.name = std::move(spec.name),
                 .source = Source::builtIn(),
                 .version = std::move(spec.version),
                 .about = std::move(spec.about),
                 .actions = std::move(actions),
                 .values = toolValues()});
}

// Built on first call, so it is ready even when another file asks during static initialisation.
// Its order is the order of `builtInManifests`.
const std::vector<PluginManifest::BuiltIn>& PluginManifest::builtIns() {
    static const std::vector<BuiltIn> table{
        {"rex", true, std::nullopt},
        {"tmux", true, std::nullopt},
        {"herdr", true, std::nullopt},
        {"cmux", true, std::nullopt},
        {"cmuxNightly", true, std::nullopt},
        {"agents", false, "coding agents in other apps, as their hooks report them"},
    };
    return table;
}

// All built-ins carry the same version, the one passed in.
std::vector<PluginManifest>
PluginManifest::builtInManifests(const std::optional<std::string>& version) {
    std::vector<PluginManifest> manifests;
    for (const auto& builtIn : builtIns()) {
        std::optional<std::string> about;
        if (builtIn.about) {
            about = std::string(*builtIn.about);
        }
        manifests.push_back(tool({.name = std::string(builtIn.name),
                                  .version = version,
                                  .about = std::move(about),
                                  .opens = builtIn.opens}));
    }
    return manifests;
}

std::optional<std::string> PluginManifest::problem(const std::string& name) {
    return pluginNameProblem(name);
}

// Shared by built-in tools and folder tools. The "error" key is the one the host's value loop
// reads to decide whether a tool is failing.
const std::map<std::string, std::string>& PluginManifest::toolValues() {
    static const std::map<std::string, std::string> values{
        {"running", "whether the tool runs"},
        {"workspaces", "its workspaces: id, title, status, selected, and name, topic, app, stale "
                       "and folder where it has them"},
        {"error", "why reading the tool failed while it runs, such as after an update; its "
                  "workspaces are the last read, stale"},
    };
    return values;
}

// A function-local static for the same reason as the built-in table: `make` may need it before
// this file's constants would exist.
const PluginAction& PluginManifest::refreshAction() {
    static const PluginAction refresh{PluginAction::Argument::none, "runs it now"};
    return refresh;
}

} // namespace quorvane
