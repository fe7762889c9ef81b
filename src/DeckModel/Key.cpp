/*
 * Converts keys and their gauges to and from JSON and hashes them. Optional fields are written
 * only when set. Reading checks that the value is an object, then fills a key member by member; a
 * failure throws, so the caller never receives a half-filled key.
 */
#include "DeckModel/Key.h"

#include "DeckModel/Hashing.h"

#include "Json/JsonReading.h"
#include <nlohmann/json.hpp>

namespace quorvane {

nlohmann::ordered_json toJson(const Key::Gauge& gauge) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["level"] = gauge.level;
    // Only the text is optional here; the level is written for every gauge.
    if (gauge.value) {
        out["value"] = *gauge.value;
    }
    return out;
}

nlohmann::ordered_json toJson(const Key& key) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = key.id;
    out["title"] = key.title;
    out["background"] = toJson(key.background);
    out["accent"] = toJson(key.accent);
    if (key.label) {
        out["label"] = *key.label;
    }
    if (key.labelColor) {
        out["labelColor"] = toJson(*key.labelColor);
    }
    if (key.detail) {
        out["detail"] = *key.detail;
    }
    if (key.corner) {
        out["corner"] = *key.corner;
    }
    // Check has three states: unset leaves the member out, while false is still written. The test
    // is for presence, and the star below reads the flag itself.
    if (key.check) {
        out["check"] = *key.check;
    }
    if (key.gauge) {
        out["gauge"] = toJson(*key.gauge);
    }
    // These three flags are written even when false, because keyFromJson requires them.
    out["selected"] = key.selected;
    out["pulse"] = key.pulse;
    out["dim"] = key.dim;
    return out;
}

Key::Gauge gaugeFromJson(const nlohmann::json& value) {
    decoding::expectObject(value, "A gauge");
    return Key::Gauge{decoding::requiredNumber(value, "level"),
                      decoding::optionalString(value, "value")};
}

Key keyFromJson(const nlohmann::json& value) {
    using namespace decoding;
    expectObject(value, "A key");
    Key key;
    key.id = requiredString(value, "id");
    key.title = requiredString(value, "title");
    key.background = hexColorFromJson(required(value, "background"));
    key.accent = hexColorFromJson(required(value, "accent"));
    key.label = optionalString(value, "label");
    // Null has to be ruled out before the call, since hexColorFromJson throws for anything but a
    // string. The gauge below gets the same test because its reader expects an object.
    if (const auto* color = member(value, "labelColor"); color && !color->is_null()) {
        key.labelColor = hexColorFromJson(*color);
    }
    key.detail = optionalString(value, "detail");
    key.corner = optionalString(value, "corner");
    key.check = optionalFlag(value, "check");
    if (const auto* gauge = member(value, "gauge"); gauge && !gauge->is_null()) {
        key.gauge = gaugeFromJson(*gauge);
    }
    key.selected = requiredFlag(value, "selected");
    key.pulse = requiredFlag(value, "pulse");
    key.dim = requiredFlag(value, "dim");
    return key;
}

} // namespace quorvane

std::size_t
std::hash<quorvane::Key::Gauge>::operator()(const quorvane::Key::Gauge& gauge) const noexcept {
    return quorvane::hashFields(gauge.level, gauge.value);
}

std::size_t std::hash<quorvane::Key>::operator()(const quorvane::Key& key) const noexcept {
    // Lists every field that the JSON form carries. Unset optionals mix in their absence, so a
    // text in label and the same text in detail are hashed at different steps.
    return quorvane::hashFields(key.id, key.title, key.background, key.accent, key.label,
                                key.labelColor, key.detail, key.corner, key.check, key.gauge,
                                key.selected, key.pulse, key.dim);
}
