#include "DeckModel/DeckHaptics.h"

#include "DeckModel/DecodingError.h"

#include <nlohmann/json.hpp>

namespace quorvane {

std::string_view rawValue(DeckHaptics haptics) {
    switch (haptics) {
    case DeckHaptics::off:
        return "off";
    case DeckHaptics::light:
        return "light";
    case DeckHaptics::medium:
        return "medium";
    case DeckHaptics::strong:
        return "strong";
    }
    return "off";
}

std::optional<DeckHaptics> deckHapticsFromRaw(std::string_view raw) {
    for (auto haptics : allDeckHaptics) {
        if (rawValue(haptics) == raw) {
            return haptics;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json toJson(DeckHaptics haptics) {
    return std::string(rawValue(haptics));
}

DeckHaptics deckHapticsFromJson(const nlohmann::json& value) {
    if (!value.is_string()) {
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            "Haptics should be a text: off, light, medium or strong.");
    }
    const auto& text = value.get_ref<const std::string&>();
    if (auto haptics = deckHapticsFromRaw(text)) {
        return *haptics;
    }
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        "\"" + text + "\" isn't one of the haptics off, light, medium and strong.");
}

} // namespace quorvane
