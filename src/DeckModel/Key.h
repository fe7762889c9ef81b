#pragma once

#include "DeckModel/HexColor.h"

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace quorvane {

// One key as the phone draws it. `id` is opaque here; the phone sends it back in its key
// events.
struct Key {
    // A level bar with an optional text.
    struct Gauge {
        double level = 0;
        std::optional<std::string> value;
        bool operator==(const Gauge&) const = default;
    };

    std::string id;
    std::string title;
    HexColor background;
    HexColor accent;
    std::optional<std::string> label;
    std::optional<HexColor> labelColor;
    std::optional<std::string> detail;
    std::optional<std::string> corner;
    std::optional<bool> check;
    std::optional<Gauge> gauge;
    bool selected = false;
    bool pulse = false;
    bool dim = false;

    bool operator==(const Key&) const = default;
};

// Absent optional fields are left out; the flags are always written.
nlohmann::ordered_json toJson(const Key& key);
nlohmann::ordered_json toJson(const Key::Gauge& gauge);

// Throw DecodingError on a missing required member or a value of the wrong type.
Key keyFromJson(const nlohmann::json& value);
Key::Gauge gaugeFromJson(const nlohmann::json& value);

} // namespace quorvane

template <> struct std::hash<quorvane::Key::Gauge> {
    std::size_t operator()(const quorvane::Key::Gauge& gauge) const noexcept;
};

template <> struct std::hash<quorvane::Key> {
    std::size_t operator()(const quorvane::Key& key) const noexcept;
};
