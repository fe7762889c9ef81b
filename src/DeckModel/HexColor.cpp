/*
 * Converts colours between "#RRGGBB" text, a 24-bit number and JSON. The JSON functions rely on
 * parse and description, so the text rules are kept there alone.
 */
#include "DeckModel/HexColor.h"

#include "Text/Ascii.h"

#include "Json/DecodingError.h"
#include <nlohmann/json.hpp>

namespace quorvane {

std::optional<HexColor> HexColor::parse(std::string_view text) {
    if (text.empty() || text.front() != '#') {
        return std::nullopt;
    }
    auto digits = text.substr(1);
    // Six hexadecimal digits are six bytes; any other character, combining marks included,
    // fails the digit test below.
    if (digits.size() != 6) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = text::hexDigitValue(c);
        if (d < 0) {
            return std::nullopt;
        }
        // Each digit moves the earlier ones up by four bits: "1C" gives 1, then 1 * 16 + 12 = 28.
        // Six digits fill at most 24 bits.
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return HexColor(value);
}

std::string HexColor::description() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    // Runs from the highest digit to the lowest and always six times, so leading zeros stay:
    // 0x0000FF becomes "#0000FF".
    for (int shift = 20; shift >= 0; shift -= 4) {
        text += digits[(rgb >> shift) & 0xF];
    }
    return text;
}

nlohmann::ordered_json toJson(const HexColor& color) {
    return color.description();
}

HexColor hexColorFromJson(const nlohmann::json& value) {
    if (!value.is_string()) {
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            "A color should be a text such as \"#1C1C1E\".");
    }
    const auto& text = value.get_ref<const std::string&>();
    if (auto color = HexColor::parse(text)) {
        return *color;
    }
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        "\"" + text + "\" isn't a #RRGGBB color");
}

} // namespace quorvane
