#pragma once

#include "DeckEngine/Language/Expression.h"
#include "DeckEngine/Language/ExpressionError.h"
#include "DeckEngine/Language/Value.h"

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane {

// A text with expressions in braces: "{workspace.title} ({workspace.status})". "{{" and "}}"
// stand for single braces. Parsed templates never hold an empty text part or two text parts
// in a row.
class Template {
public:
    using Part = std::variant<std::string, Expression>;

    Template() = default;
    explicit Template(std::vector<Part> parts) : parts_(std::move(parts)) {}

    // Throws ExpressionError with an offset counted in characters from the template's start.
    static Template parse(std::string_view text);
    // A template written in the program itself; one that does not parse stops the program.
    static Template constant(std::string_view text);

    const std::vector<Part>& parts() const { return parts_; }

    // The parts joined, each expression printed by Value::text. Never fails.
    std::string text(const Expression::Scope& scope) const;
    // A lone expression part gives its value itself; any other template its text.
    Value evaluate(const Expression::Scope& scope) const;
    std::set<std::string> roots() const;

    bool operator==(const Template& other) const { return parts_ == other.parts_; }
    std::size_t hash() const;

private:
    std::vector<Part> parts_;
};

} // namespace quorvane

template <> struct std::hash<quorvane::Template> {
    std::size_t operator()(const quorvane::Template& t) const { return t.hash(); }
};
