#pragma once

#include "DeckEngine/Language/Action.h"
#include "DeckEngine/Language/Expression.h"
#include "DeckEngine/Language/Look.h"
#include "DeckEngine/Language/Style.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane {

struct ReadyMadeKey;
// Ready-made keys by name.
using ReadyMadeKeyMap = std::map<std::string, ReadyMadeKey>;

// One key of the deck file.
struct KeySpec {
    // The ready-made key that this key builds on.
    std::optional<std::string> use;
    // Always a path when present: the key shows once per element of that list.
    std::optional<Expression> repeatOver;
    // Keeps the repeated elements for which it is truthy.
    std::optional<Expression> filter;
    Look look;
    std::vector<Style> style;
    // An absent list differs from an empty one: resolution takes a key's list where present.
    std::optional<std::vector<Action>> press;
    std::optional<std::vector<Action>> hold;
    std::optional<std::vector<Action>> down;
    std::optional<std::vector<Action>> up;

    // This key merged with the ready-made key its `use` names (one level only): its own
    // repeat, filter and action lists where present, its look over the base's, the base's
    // styles then its own, and no `use`. Unchanged when there is no `use` or no such key.
    KeySpec resolved(const ReadyMadeKeyMap& readyMade) const;

    // The roots its look reads, with each style's condition and look.
    std::set<std::string> lookRoots() const;

    // Whether the root "item" is read anywhere: the look's templates and flags, the styles'
    // conditions and looks, or any action of the four lists.
    bool readsItem() const;

    bool operator==(const KeySpec&) const = default;
};

} // namespace quorvane
