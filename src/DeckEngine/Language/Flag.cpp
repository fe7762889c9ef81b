/*
 * Settles a flag against a scope. A lone expression keeps the type of its value and goes to
 * judged; other templates are rendered to text first.
 */
#include "DeckEngine/Language/Flag.h"

namespace quorvane {

namespace {

bool judged(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::boolean:
        return *value.boolean();
    case Value::Kind::number:
        return *value.number() != 0;
    case Value::Kind::string:
        // The match is exact: "True", "yes" and "1" are all false.
        return *value.string() == "true";
    case Value::Kind::array:
        return !value.array()->empty();
    case Value::Kind::object:
        return true;
    case Value::Kind::null:
        return false;
    }
    return false;
}

} // namespace

bool Flag::evaluate(const Expression::Scope& scope) const {
    if (const bool* constant = std::get_if<bool>(&value)) {
        return *constant;
    }
    const auto& tmpl = std::get<Template>(value);
    const auto& parts = tmpl.parts();
    if (parts.size() == 1) {
        if (const auto* expression = std::get_if<Expression>(&parts.front())) {
            return judged(expression->evaluate(scope));
        }
    }
    // "tr{x}" is true when x renders as "ue"; an empty template renders as nothing and is false.
    return tmpl.text(scope) == "true";
}

} // namespace quorvane
