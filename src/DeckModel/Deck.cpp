/*
 * Builds decks, reads and writes them as JSON, and derives from them what is drawn. The key lists
 * are kept at whatever length they are given; only slots() fits them to the grid, whose clamped
 * sides come from the layout. Reading and writing share the cell helpers, so a blank cell is null
 * in both directions and every key keeps its position in the list.
 */
#include "DeckModel/Deck.h"

#include "DeckModel/Hashing.h"

#include "Json/JsonReading.h"
#include <algorithm>
#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

using Cells = std::vector<std::optional<Key>>;

nlohmann::ordered_json cellsJson(const Cells& cells) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& cell : cells) {
        // A default-constructed JSON value is null. Writing it for a blank cell, rather than
        // skipping the cell, keeps the later keys in their places.
        out.push_back(cell ? toJson(*cell) : nlohmann::ordered_json());
    }
    return out;
}

// The key is used only to name the list in the error text. An empty list is accepted and gives no
// cells.
Cells cellsFromJson(const nlohmann::json& value, std::string_view key) {
    if (!value.is_array()) {
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            "The value of \"" + std::string(key) + "\" should be a list.");
    }
    Cells cells;
    cells.reserve(value.size());
    for (const auto& cell : value) {
        if (cell.is_null()) {
            cells.emplace_back();
        } else {
            cells.emplace_back(keyFromJson(cell));
        }
    }
    return cells;
}

std::optional<Cells> optionalCells(const nlohmann::json& object, std::string_view key) {
    const auto* found = decoding::member(object, key);
    // An absent member and a null one both read as none. An empty list is different: it gives a
    // list that is set but holds no cells.
    if (found == nullptr || found->is_null()) {
        return std::nullopt;
    }
    return cellsFromJson(*found, key);
}

std::optional<Deck::Overflow> optionalOverflow(const nlohmann::json& object, std::string_view key) {
    const auto* found = decoding::member(object, key);
    if (found == nullptr || found->is_null()) {
        return std::nullopt;
    }
    return overflowFromJson(*found);
}

} // namespace

Deck::Deck(std::optional<Haptics> haptics, Layout layout, Cells keys,
           std::optional<Cells> turnedKeys, std::optional<Overflow> overflow,
           std::optional<Overflow> turnedOverflow, std::optional<Cells> expandedKeys)
    : haptics(haptics), layout(std::move(layout)), keys(std::move(keys)),
      turnedKeys(std::move(turnedKeys)), overflow(std::move(overflow)),
      turnedOverflow(std::move(turnedOverflow)), expandedKeys(std::move(expandedKeys)) {}

Deck::Deck(Layout layout, Cells keys, std::optional<Cells> turnedKeys)
    : layout(std::move(layout)), keys(std::move(keys)), turnedKeys(std::move(turnedKeys)) {}

Cells Deck::slots() const {
    auto grid = layout.grid();
    if (!grid) {
        return keys;
    }
    // The sides are already clamped to 1...16, so the product is at most 256 and can't overflow or
    // be negative.
    auto count = static_cast<std::size_t>(grid->columns * grid->rows);
    // The smaller of the two counts keeps the end iterator inside keys. A grid of 3 x 2 with 8
    // keys takes the first 6; with 4 keys it takes all 4, and the resize below adds 2 blank cells.
    Cells cells(keys.begin(),
                keys.begin() + static_cast<std::ptrdiff_t>(std::min(count, keys.size())));
    cells.resize(count);
    return cells;
}

bool Deck::hasKey(std::string_view id) const {
    // Searches the full lists, not slots(), so a key that the grid cuts off still counts. Blank
    // cells are passed over.
    auto holds = [id](const std::vector<std::optional<Key>>& cells) {
        return std::any_of(cells.begin(), cells.end(),
                           [id](const std::optional<Key>& key) { return key && key->id == id; });
    };
    return holds(keys) || (turnedKeys && holds(*turnedKeys)) ||
           (expandedKeys && holds(*expandedKeys));
}

std::optional<Deck> Deck::turned() const {
    auto turnedLayout = layout.turned();
    if (!turnedKeys || !turnedLayout) {
        return std::nullopt;
    }
    // The turned keys and turned overflow move into the upright fields, and the turned fields stay
    // empty, so calling turned() on the result gives none. A 4 x 2 deck becomes 2 x 4; haptics and
    // expanded keys are carried over unchanged.
    return Deck(haptics, *turnedLayout, *turnedKeys, std::nullopt, turnedOverflow, std::nullopt,
                expandedKeys);
}

nlohmann::ordered_json toJson(const Deck::Overflow& overflow) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["page"] = overflow.page;
    out["count"] = overflow.count;
    out["needsAttention"] = overflow.needsAttention;
    return out;
}

// Members appear in the order they are assigned here, because ordered_json keeps insertion order.
nlohmann::ordered_json toJson(const Deck& deck) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (deck.haptics) {
        out["haptics"] = toJson(*deck.haptics);
    }
    out["layout"] = toJson(deck.layout);
    out["keys"] = cellsJson(deck.keys);
    if (deck.turnedKeys) {
        out["turnedKeys"] = cellsJson(*deck.turnedKeys);
    }
    if (deck.overflow) {
        out["overflow"] = toJson(*deck.overflow);
    }
    if (deck.turnedOverflow) {
        out["turnedOverflow"] = toJson(*deck.turnedOverflow);
    }
    if (deck.expandedKeys) {
        out["expandedKeys"] = cellsJson(*deck.expandedKeys);
    }
    return out;
}

Deck::Overflow overflowFromJson(const nlohmann::json& value) {
    using namespace decoding;
    expectObject(value, "An overflow");
    return Deck::Overflow{requiredString(value, "page"), requiredInteger(value, "count"),
                          requiredFlag(value, "needsAttention")};
}

Deck deckFromJson(const nlohmann::json& value) {
    using namespace decoding;
    expectObject(value, "A deck");
    // Starts from the defaults, so haptics stays none when the member is absent or null. The
    // number of keys isn't compared with the layout here; slots() cuts or pads them later.
    Deck deck;
    if (const auto* haptics = member(value, "haptics"); haptics && !haptics->is_null()) {
        deck.haptics = deckHapticsFromJson(*haptics);
    }
    deck.layout = deckLayoutFromJson(required(value, "layout"));
    deck.keys = cellsFromJson(required(value, "keys"), "keys");
    deck.turnedKeys = optionalCells(value, "turnedKeys");
    deck.overflow = optionalOverflow(value, "overflow");
    deck.turnedOverflow = optionalOverflow(value, "turnedOverflow");
    deck.expandedKeys = optionalCells(value, "expandedKeys");
    return deck;
}

} // namespace quorvane

std::size_t std::hash<quorvane::Deck::Overflow>::operator()(
    const quorvane::Deck::Overflow& overflow) const noexcept {
    return quorvane::hashFields(overflow.page, overflow.count, overflow.needsAttention);
}

std::size_t std::hash<quorvane::Deck>::operator()(const quorvane::Deck& deck) const noexcept {
    // Covers the same fields as the defaulted comparison, so equal decks have equal hashes. The
    // order matters, since each field is mixed into the result of the ones before it.
    return quorvane::hashFields(deck.haptics, deck.layout, deck.keys, deck.turnedKeys,
                                deck.overflow, deck.turnedOverflow, deck.expandedKeys);
}
