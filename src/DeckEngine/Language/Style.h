#pragma once

#include "DeckEngine/Language/Expression.h"
#include "DeckEngine/Language/Look.h"

namespace quorvane {

// A look laid over the key's own while its condition holds.
struct Style {
    Expression when;
    Look look;

    bool operator==(const Style&) const = default;
};

} // namespace quorvane
