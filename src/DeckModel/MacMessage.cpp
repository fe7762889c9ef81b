#include "DeckModel/MacMessage.h"

#include "DeckModel/JsonReading.h"
#include "DeckModel/JsonText.h"
#include "DeckModel/MessageKey.h"
#include "DeckModel/UnknownMessageType.h"

#include <nlohmann/json.hpp>

namespace quorvane {

namespace key = messageKey;

std::string_view rawValue(MacMessage::App app) {
    return app == MacMessage::App::mac ? "mac" : "phone";
}

std::optional<MacMessage::App> macMessageAppFromRaw(std::string_view raw) {
    if (raw == "phone") {
        return MacMessage::App::phone;
    }
    if (raw == "mac") {
        return MacMessage::App::mac;
    }
    return std::nullopt;
}

nlohmann::ordered_json MacMessage::json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Paired>) {
                out[key::type] = "paired";
                out[key::token] = m.token;
            } else if constexpr (std::is_same_v<T, ShowDeck>) {
                out[key::type] = "deck";
                out[key::deck] = toJson(m.deck);
            } else if constexpr (std::is_same_v<T, Update>) {
                out[key::type] = "update";
                out[key::app] = std::string(rawValue(m.app));
            } else {
                out[key::type] = "unpaired";
            }
        },
        value);
    return out;
}

std::string MacMessage::text() const {
    return compactJsonText(json());
}

MacMessage MacMessage::fromJson(const nlohmann::json& object) {
    using namespace decoding;
    auto type = messageType(object);
    if (type == "paired") {
        return paired(requiredString(object, key::token));
    }
    if (type == "deck") {
        return deck(deckFromJson(required(object, key::deck)));
    }
    if (type == "update") {
        auto raw = requiredString(object, key::app);
        auto app = macMessageAppFromRaw(raw);
        if (!app) {
            throw DecodingError(DecodingError::Kind::dataCorrupted,
                                "\"" + raw + "\" isn't an app to update (phone or mac).");
        }
        return update(*app);
    }
    if (type == "unpaired") {
        return unpaired();
    }
    throw UnknownMessageType(type);
}

MacMessage MacMessage::decode(std::string_view text) {
    return fromJson(decoding::parse(text));
}

} // namespace quorvane
