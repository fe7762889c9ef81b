#pragma once

#include "Text/EnumTable.h"

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace quorvane {

// How strongly the phone answers a key press.
enum class DeckHaptics { off, light, medium, strong };

// The raw values: each case's name, matched exactly.
inline constexpr auto deckHapticsTexts = enumTable<DeckHaptics>({
    {DeckHaptics::off, "off"},
    {DeckHaptics::light, "light"},
    {DeckHaptics::medium, "medium"},
    {DeckHaptics::strong, "strong"},
});
static_assert(deckHapticsTexts.listsEveryCaseInOrder());

inline constexpr auto allDeckHaptics = deckHapticsTexts.values();

nlohmann::ordered_json toJson(DeckHaptics haptics);

// Reads one JSON string; throws DecodingError: typeMismatch for a non-string, dataCorrupted
// for a text that names no case.
DeckHaptics deckHapticsFromJson(const nlohmann::json& value);

} // namespace quorvane
