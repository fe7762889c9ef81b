#pragma once

#include "DeckEngine/Language/Expression.h"
#include "DeckEngine/Language/Template.h"

#include <variant>

namespace quorvane {

// A yes/no of the deck file: a constant, or a template decided when the key is drawn.
struct Flag {
    std::variant<bool, Template> value;

    static Flag constant(bool flag) { return {flag}; }
    static Flag of(Template tmpl) { return {std::move(tmpl)}; }

    // A constant gives itself. A template that is one expression is judged on its value: a
    // flag itself, a non-zero number, exactly the text "true", a non-empty list or any object.
    // Any other template is true only when it renders exactly as "true".
    bool evaluate(const Expression::Scope& scope) const;

    bool operator==(const Flag&) const = default;
};

} // namespace quorvane
