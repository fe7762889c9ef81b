#pragma once

#include "DeckEngine/Folder/PluginAction.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// What the deck engine knows of one plugin: where it comes from, the program that makes its
// values and how often, its actions and the values it promises.
struct PluginManifest {
    // Where a manifest came from: a plugin folder (with its path), the app, or deck.json.
    struct Source {
        enum class Kind { folder, builtIn, deckFile };
        Kind kind = Kind::builtIn;
        // The plugin folder; empty unless `kind` is folder.
        std::filesystem::path folder;

        static Source inFolder(std::filesystem::path folder) {
            return {Kind::folder, std::move(folder)};
        }
        static Source builtIn() { return {Kind::builtIn, {}}; }
        static Source deckFile() { return {Kind::deckFile, {}}; }

        bool operator==(const Source&) const = default;
    };

    // The fields of the general maker.
    struct Spec {
        std::string name{};
        Source source{};
        std::optional<std::string> version{};
        std::optional<std::string> about{};
        std::optional<std::vector<std::string>> run{};
        std::optional<double> every{};
        std::map<std::string, PluginAction> actions{};
        std::optional<std::map<std::string, std::string>> values{};
    };

    // A built-in terminal tool.
    struct ToolSpec {
        std::string name{};
        std::optional<std::string> version{};
        std::optional<std::string> about{};
        // Whether the tool opens new tabs (the action "new").
        bool opens = false;
    };

    // One built-in plugin of the app, in the app's order.
    struct BuiltIn {
        std::string_view name;
        bool opens;
        std::optional<std::string_view> about;
    };

    // The deck file reads the plugin's value under this name.
    std::string name;
    Source source;
    std::optional<std::string> version;
    std::optional<std::string> about;
    // The program, then its arguments; none for built-ins.
    std::optional<std::vector<std::string>> run;
    // Seconds between runs; none for built-ins.
    std::optional<double> every;
    std::map<std::string, PluginAction> actions;
    // The values it promises to print, with their descriptions; none when none were declared.
    std::optional<std::map<std::string, std::string>> values;
    // Stands for the state of the program's own files (set by the deck folder); a change
    // restarts the plugin.
    std::string revision;
    // A plugin folder whose program is a terminal tool.
    bool isTool = false;

    // The fields given, no revision, not a tool, and "refresh" among the actions when there is
    // a program.
    static PluginManifest make(Spec spec);

    // The manifest of the plugin folder `folder` (named after its last component) from the
    // bytes of its plugin.json5. Throws DeckFileError with exactly one problem, without the
    // file's name.
    static PluginManifest fromFolder(const std::filesystem::path& folder, std::string_view json);

    // A built-in terminal tool: focus, new when it opens tabs, and the tool values.
    static PluginManifest tool(ToolSpec spec);

    // The app's built-in plugins: rex, tmux, herdr, cmux, cmuxNightly and agents.
    static const std::vector<BuiltIn>& builtIns();
    // The manifest of each built-in plugin, with the app's version.
    static std::vector<PluginManifest> builtInManifests(const std::optional<std::string>& version);

    // Why `name` can't name a plugin, or none.
    static std::optional<std::string> problem(const std::string& name);

    // The three values every terminal tool declares.
    static const std::map<std::string, std::string>& toolValues();
    // The action "refresh" of every plugin that has a program.
    static const PluginAction& refreshAction();

    bool operator==(const PluginManifest&) const = default;
};

} // namespace quorvane
