/*
 * Reduces a terminal tool's plugin value to a small status record and turns that record into menu
 * text. The two optional fields carry the state: no count means not running, and an error outranks
 * the count in the text.
 */
#include "App/ToolStatus.h"

#include "DeckEngine/Language/Value.h"

namespace quorvane {

BridgeState::Tool toolStatus(std::string name, std::string plugin, const Value* value) {
    BridgeState::Tool tool{std::move(name), std::move(plugin), std::nullopt, std::nullopt};
    if (value == nullptr) {
        return tool;
    }
    // Read apart from "running", so a failing tool can carry both an error and a count.
    if (std::string error = value->member("error").text(); !error.empty()) {
        tool.error = std::move(error);
    }
    if (value->member("running") == Value(true)) {
        const Value::Array* workspaces = value->member("workspaces").elements();
        tool.workspaces = workspaces != nullptr ? static_cast<int>(workspaces->size()) : 0;
    }
    return tool;
}

std::string toolMenuText(const BridgeState::Tool& tool) {
    if (tool.error) {
        return tool.name + " · can't read: " + *tool.error;
    }
    if (!tool.workspaces) {
        return tool.name + " · not running";
    }
    return tool.name + " · " + std::to_string(*tool.workspaces) +
           (*tool.workspaces == 1 ? " workspace" : " workspaces");
}

} // namespace quorvane
