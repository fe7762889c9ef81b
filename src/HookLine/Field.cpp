/*
 * Converts a JSON value to a Field, which stays empty when the value is too large or of an
 * unsupported kind. `read` checks the size limits on the JSON itself, then leaves the conversion
 * to readUnbounded, so oversized text is never copied.
 */
#include "HookLine/Field.h"

#include "HookLine/GraphemeBreak.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace quorvane {

std::optional<HookValue> Field::readUnbounded(const nlohmann::json& json) {
    if (json.is_boolean()) {
        return HookValue{json.get<bool>()};
    }
    if (json.is_number()) {
        double number = json.get<double>();
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        return HookValue{number};
    }
    if (json.is_string()) {
        return HookValue{json.get<std::string>()};
    }
    if (json.is_array()) {
        HookValue::List items;
        items.reserve(json.size());
        for (const auto& item : json) {
            // One item that is not a string rejects the whole list: ["a", 1] gives none, while []
            // gives an empty list.
            if (!item.is_string()) {
                return std::nullopt;
            }
            items.push_back(item.get<std::string>());
        }
        return HookValue{std::move(items)};
    }
    // Null and objects end here.
    return std::nullopt;
}

Field Field::read(const nlohmann::json& json) {
    if (json.is_string() &&
        GraphemeBreak::longerThan(json.get_ref<const std::string&>(), maxCharacters)) {
        return {};
    }
    if (json.is_array()) {
        if (json.size() > maxItems) {
            return {};
        }
        // Items that aren't strings pass this check and are refused by readUnbounded.
        for (const auto& item : json) {
            if (item.is_string() &&
                GraphemeBreak::longerThan(item.get_ref<const std::string&>(), maxCharacters)) {
                return {};
            }
        }
    }
    return {readUnbounded(json)};
}

} // namespace quorvane
