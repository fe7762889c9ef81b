#pragma once

#include "DeckEngine/Language/DeckFile.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Problems of ready-made key files that exist but did not load, by key name.
using ReadyMadeProblems = std::map<std::string, std::vector<std::string>>;

// Names that the deck file's expressions read as roots or literals.
inline constexpr std::array<std::string_view, 6> reservedPluginNames{
    "workspaces", "elsewhere", "item", "true", "false", "null"};

// Why `name` can't name a plugin (the deck reads it as a root), or none when it can.
std::optional<std::string> pluginNameProblem(const std::string& name);

// Every problem of a decoded deck, in this order: the home page, the dock, the pages by name,
// the triggers, the plugin names, and last whether the dock fits the layout. Empty when the
// deck passes.
std::vector<std::string> checkDeck(const DeckFile& deck, const ReadyMadeProblems& loadProblems);

// Appends the problems of one key as written, at `keyPath`. `placeWords` name a place that
// cannot repeat ("the dock", "an empty key").
void checkKeySpec(const KeySpec& key, const std::string& keyPath,
                  const std::optional<std::string>& placeWords,
                  const ReadyMadeProblems& loadProblems, std::vector<std::string>& problems,
                  const DeckFile& deck);

// Appends the problems of an action list at `listPath`; `keyContext` is the merged key the
// list belongs to, none for a trigger.
void checkActions(const std::vector<Action>& actions, const std::string& listPath,
                  const KeySpec* keyContext, std::vector<std::string>& problems,
                  const DeckFile& deck);

} // namespace quorvane
