#pragma once

#include "DeckEngine/Folder/PluginManifest.h"
#include "DeckEngine/Language/DeckFile.h"
#include "DeckEngine/Language/DeckFileError.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// Which plugins exist for one reading of the deck folder: the built-ins, the plugin folders
// and the deck file's own plugins, with the folders that failed, the names switched off and
// the built-ins replaced.
struct PluginCatalog {
    // A plugin folder's manifest (with its revision), or why it didn't load.
    using FolderResult = std::variant<PluginManifest, DeckFileError>;

    // A catalog with the problems found while making it, each beginning with its location.
    struct Checked;

    // Every plugin that exists for the deck, switched off or not.
    std::map<std::string, PluginManifest> manifests;
    // Plugin folders that failed to load, with their problems (no file prefix).
    std::map<std::string, std::vector<std::string>> broken;
    // Every name the deck file's plugins section sets to false.
    std::set<std::string> off;
    // Built-ins that a folder or deck-file plugin of the same name replaces.
    std::map<std::string, PluginManifest> replaced;

    // The manifests that are not switched off: the plugins to run.
    std::map<std::string, PluginManifest> running() const;

    // Why the deck can't use the plugin `name`, or none.
    std::optional<std::string> problem(const std::string& name) const;

    bool operator==(const PluginCatalog&) const = default;
};

struct PluginCatalog::Checked {
    PluginCatalog catalog;
    // Problems that keep the deck from loading.
    std::vector<std::string> errors;
    // Problems that don't.
    std::vector<std::string> warnings;
};

// The catalog of `deck` with the built-ins (in the app's order) and the plugin folders' results
// by folder name, and every plugin reference of the deck checked against it. Never throws.
PluginCatalog::Checked check(const DeckFile& deck, const std::vector<PluginManifest>& builtIns,
                             const std::map<std::string, PluginCatalog::FolderResult>& folders);

} // namespace quorvane
