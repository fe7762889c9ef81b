#pragma once

#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// One kept field of an agent's hook input: a text, a number, a flag or a list of texts. Written
// as the bare JSON value.
struct HookValue {
    using List = std::vector<std::string>;
    std::variant<std::string, double, bool, List> value;

    const std::string* text() const { return std::get_if<std::string>(&value); }
    const double* number() const { return std::get_if<double>(&value); }
    const bool* flag() const { return std::get_if<bool>(&value); }
    const List* list() const { return std::get_if<List>(&value); }

    bool operator==(const HookValue&) const = default;
};

} // namespace quorvane
