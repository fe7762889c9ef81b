/*
 * Writes the haptics as a JSON string and reads them back through the same table, so a written
 * text can be read again.
 */
#include "DeckModel/DeckHaptics.h"

#include "Json/DecodingError.h"
#include <nlohmann/json.hpp>

namespace quorvane {

nlohmann::ordered_json toJson(DeckHaptics haptics) {
    return std::string(deckHapticsTexts.text(haptics));
}

DeckHaptics deckHapticsFromJson(const nlohmann::json& value) {
    if (!value.is_string()) {
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            "Haptics should be a text: off, light, medium or strong.");
    }
    // The type test above must come first: get_ref throws the JSON library's own exception for a
    // non-string, not DecodingError.
    const auto& text = value.get_ref<const std::string&>();
    if (auto haptics = deckHapticsTexts.parse(text)) {
        return *haptics;
    }
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        "\"" + text + "\" isn't one of the haptics off, light, medium and strong.");
}

} // namespace quorvane
