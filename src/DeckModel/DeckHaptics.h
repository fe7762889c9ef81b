#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace quorvane {

// How strongly the phone answers a key press.
enum class DeckHaptics { off, light, medium, strong };

inline constexpr std::array<DeckHaptics, 4> allDeckHaptics{
    DeckHaptics::off, DeckHaptics::light, DeckHaptics::medium, DeckHaptics::strong};

// The raw value: the case's name ("off", "light", "medium", "strong").
std::string_view rawValue(DeckHaptics haptics);

// The case whose raw value is exactly `raw` (case-sensitive), or none.
std::optional<DeckHaptics> deckHapticsFromRaw(std::string_view raw);

nlohmann::ordered_json toJson(DeckHaptics haptics);

// Reads one JSON string; throws DecodingError: typeMismatch for a non-string, dataCorrupted
// for a text that names no case.
DeckHaptics deckHapticsFromJson(const nlohmann::json& value);

} // namespace quorvane
