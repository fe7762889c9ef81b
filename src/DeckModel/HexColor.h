#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A 24-bit colour: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7. Written "#RRGGBB".
struct HexColor {
    std::uint32_t rgb = 0;

    constexpr HexColor() = default;
    // Keeps only the low 24 bits.
    constexpr explicit HexColor(std::uint64_t value)
        : rgb(static_cast<std::uint32_t>(value & 0xFFFFFF)) {}

    // The colour of a "#RRGGBB" text (hexadecimal digits of either case), or none.
    static std::optional<HexColor> parse(std::string_view text);

    // "#" and six upper-case hexadecimal digits.
    std::string description() const;

    // The components as fractions of 255.
    double red() const { return ((rgb >> 16) & 0xFF) / 255.0; }
    double green() const { return ((rgb >> 8) & 0xFF) / 255.0; }
    double blue() const { return (rgb & 0xFF) / 255.0; }

    bool operator==(const HexColor&) const = default;
};

// The JSON string of the colour.
nlohmann::ordered_json toJson(const HexColor& color);

// Reads one JSON string; throws DecodingError: typeMismatch for a non-string, dataCorrupted
// with "\"<text>\" isn't a #RRGGBB color" for a text that parse refuses.
HexColor hexColorFromJson(const nlohmann::json& value);

} // namespace quorvane

template <> struct std::hash<quorvane::HexColor> {
    std::size_t operator()(const quorvane::HexColor& color) const noexcept {
        return std::hash<std::uint32_t>()(color.rgb);
    }
};
