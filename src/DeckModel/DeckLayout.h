#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <variant>

namespace quorvane {

// How the phone arranges a deck's keys: a grid of columns and rows, or fitted by the phone.
// Sides are kept as given; users of a grid clamp each side into 1...maxSide.
struct DeckLayout {
    struct Grid {
        std::int64_t columns = 0;
        std::int64_t rows = 0;
        bool operator==(const Grid&) const = default;
    };
    struct Fit {
        bool operator==(const Fit&) const = default;
    };

    static constexpr std::int64_t maxSide = 16;

    std::variant<Grid, Fit> value;

    static DeckLayout grid(std::int64_t columns, std::int64_t rows) {
        return {Grid{columns, rows}};
    }
    static DeckLayout fit() { return {Fit{}}; }

    // A side clamped into 1...maxSide.
    static std::int64_t clampSide(std::int64_t side);

    // For a grid, its clamped columns and rows; none for fit.
    std::optional<Grid> grid() const;

    // The clamped grid with columns and rows swapped; none for fit and for a square grid.
    std::optional<DeckLayout> turned() const;

    bool isFit() const { return std::holds_alternative<Fit>(value); }

    bool operator==(const DeckLayout&) const = default;
};

// {"type": "fit"} or {"type": "grid", "columns": c, "rows": r}.
nlohmann::ordered_json toJson(const DeckLayout& layout);

// An absent or null "type", and any type text other than "grid", read as fit; a grid needs
// integer "columns" and "rows". Throws DecodingError.
DeckLayout deckLayoutFromJson(const nlohmann::json& value);

} // namespace quorvane

template <> struct std::hash<quorvane::DeckLayout> {
    std::size_t operator()(const quorvane::DeckLayout& layout) const noexcept;
};
