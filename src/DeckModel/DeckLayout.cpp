/*
 * Clamps, turns, hashes and converts layouts to and from JSON. Drawing and turning go through
 * grid(), which clamps the sides, while JSON and hashing use the stored sides, so a layout
 * survives a round trip unchanged.
 */
#include "DeckModel/DeckLayout.h"

#include "DeckModel/Hashing.h"

#include "Json/JsonReading.h"
#include <nlohmann/json.hpp>

namespace quorvane {

std::int64_t DeckLayout::clampSide(std::int64_t side) {
    // Zero and negative sides become 1 as well; 20 becomes 16.
    if (side < 2) {
        return 1;
    }
    return side > maxSide ? maxSide : side;
}

std::optional<DeckLayout::Grid> DeckLayout::grid() const {
    if (const auto* g = std::get_if<Grid>(&value)) {
        return Grid{clampSide(g->columns), clampSide(g->rows)};
    }
    return std::nullopt;
}

std::optional<DeckLayout> DeckLayout::turned() const {
    auto g = grid();
    // Compares the clamped sides: 20 x 16 becomes 16 x 16, counts as square and has no turned
    // form.
    if (!g || g->columns == g->rows) {
        return std::nullopt;
    }
    return DeckLayout::grid(g->rows, g->columns);
}

nlohmann::ordered_json toJson(const DeckLayout& layout) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (const auto* g = std::get_if<DeckLayout::Grid>(&layout.value)) {
        out["type"] = "grid";
        out["columns"] = g->columns;
        out["rows"] = g->rows;
    } else {
        out["type"] = "fit";
    }
    return out;
}

DeckLayout deckLayoutFromJson(const nlohmann::json& value) {
    decoding::expectObject(value, "A layout");
    auto type = decoding::optionalString(value, "type");
    if (type != "grid") {
        return DeckLayout::fit();
    }
    return DeckLayout::grid(decoding::requiredInteger(value, "columns"),
                            decoding::requiredInteger(value, "rows"));
}

} // namespace quorvane

std::size_t
std::hash<quorvane::DeckLayout>::operator()(const quorvane::DeckLayout& layout) const noexcept {
    // Starting from the index of the held alternative sets fit apart from a grid. The raw sides
    // are mixed in because equality compares them too.
    std::size_t seed = layout.value.index();
    if (const auto* g = std::get_if<quorvane::DeckLayout::Grid>(&layout.value)) {
        quorvane::hashCombine(seed, g->columns);
        quorvane::hashCombine(seed, g->rows);
    }
    return seed;
}
