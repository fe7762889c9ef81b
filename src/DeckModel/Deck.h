#pragma once

#include "DeckModel/DeckHaptics.h"
#include "DeckModel/DeckLayout.h"
#include "DeckModel/Key.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// What one phone draws: the keys of a page (a blank cell is none) and how to arrange them.
// The turned fields are the same page laid out for the phone held sideways.
struct Deck {
    using Haptics = DeckHaptics;
    using Layout = DeckLayout;

    // Keys of a page that did not all fit.
    struct Overflow {
        std::string page;
        std::int64_t count = 0;
        bool needsAttention = false;
        bool operator==(const Overflow&) const = default;
    };

    std::optional<Haptics> haptics;
    Layout layout = Layout::fit();
    std::vector<std::optional<Key>> keys;
    std::optional<std::vector<std::optional<Key>>> turnedKeys;
    std::optional<Overflow> overflow;
    std::optional<Overflow> turnedOverflow;
    std::optional<std::vector<std::optional<Key>>> expandedKeys;

    Deck() = default;
    Deck(std::optional<Haptics> haptics, Layout layout, std::vector<std::optional<Key>> keys,
         std::optional<std::vector<std::optional<Key>>> turnedKeys,
         std::optional<Overflow> overflow, std::optional<Overflow> turnedOverflow,
         std::optional<std::vector<std::optional<Key>>> expandedKeys);
    // No haptics, overflow or expanded keys.
    Deck(Layout layout, std::vector<std::optional<Key>> keys,
         std::optional<std::vector<std::optional<Key>>> turnedKeys = std::nullopt);

    // The cells to draw: for a grid exactly columns x rows of them (clamped), the keys cut
    // or padded with blank cells; for fit the keys as they are.
    std::vector<std::optional<Key>> slots() const;

    // The deck for the phone held sideways: only for a non-square grid with turned keys.
    std::optional<Deck> turned() const;

    // Whether a key of the deck, held upright, sideways or expanded, has this id.
    bool hasKey(std::string_view id) const;

    bool operator==(const Deck&) const = default;
};

// Absent optional fields are left out; blank cells are null.
nlohmann::ordered_json toJson(const Deck& deck);
nlohmann::ordered_json toJson(const Deck::Overflow& overflow);

// Throw DecodingError on a missing required member, a value of the wrong type, an unknown
// haptics text or a bad colour.
Deck deckFromJson(const nlohmann::json& value);
Deck::Overflow overflowFromJson(const nlohmann::json& value);

} // namespace quorvane

template <> struct std::hash<quorvane::Deck::Overflow> {
    std::size_t operator()(const quorvane::Deck::Overflow& overflow) const noexcept;
};

template <> struct std::hash<quorvane::Deck> {
    std::size_t operator()(const quorvane::Deck& deck) const noexcept;
};
