#pragma once

#include "DeckEngine/Language/Action.h"
#include "DeckEngine/Language/Expression.h"

#include <vector>

namespace quorvane {

// Actions run when a condition turns from false to true.
struct Trigger {
    Expression when;
    std::vector<Action> actions;

    bool operator==(const Trigger&) const = default;
};

} // namespace quorvane
