/*
 * Turns an action's argument into a folder text, or none.
 */
#include "App/NewFolder.h"

#include "DeckEngine/Language/Value.h"

namespace quorvane {

std::optional<std::string> newFolderArgument(const Value& argument) {
    switch (argument.kind()) {
    case Value::Kind::null:
    case Value::Kind::array:
    case Value::Kind::object:
        return std::nullopt;
    // Numbers and booleans pass as well as strings, through their display text.
    default:
        break;
    }
    std::string text = argument.text();
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace quorvane
