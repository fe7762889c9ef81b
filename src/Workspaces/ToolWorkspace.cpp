/*
 * Reads the status records that a tool reports as JSON, and maps their state texts to AgentStatus
 * through a small table.
 */
#include "Workspaces/ToolWorkspace.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace quorvane {

namespace {

constexpr std::pair<std::string_view, AgentStatus> recordStates[] = {
    {"idle", AgentStatus::idle},       {"done", AgentStatus::idle},
    {"working", AgentStatus::working}, {"blocked", AgentStatus::blocked},
    {"error", AgentStatus::error},
};

// A missing key and an explicit null both give none; a value of another type makes get throw.
std::optional<std::string> optionalString(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

} // namespace

std::optional<AgentStatus> recordStatus(std::string_view state) {
    for (const auto& [text, status] : recordStates) {
        if (text == state) {
            return status;
        }
    }
    return std::nullopt;
}

StatusRecord statusRecordFromJson(const nlohmann::json& json) {
    // The state text is stored as it came, even one that recordStatus does not know.
    return StatusRecord{json.at("state").get<std::string>(), optionalString(json, "id"),
                        optionalString(json, "updated_at")};
}

} // namespace quorvane
