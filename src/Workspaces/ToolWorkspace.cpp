#include "Workspaces/ToolWorkspace.h"

#include <nlohmann/json.hpp>

namespace quorvane {

namespace {
std::optional<std::string> optionalString(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}
} // namespace

StatusRecord statusRecordFromJson(const nlohmann::json& json) {
    return StatusRecord{json.at("state").get<std::string>(), optionalString(json, "id"),
                        optionalString(json, "updated_at")};
}

} // namespace quorvane
