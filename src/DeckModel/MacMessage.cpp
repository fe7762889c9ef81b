#include "DeckModel/MacMessage.h"

#include "DeckModel/JsonText.h"
#include "DeckModel/MessageKey.h"
#include "DeckModel/UnknownMessageType.h"

#include "Json/JsonReading.h"
#include <nlohmann/json.hpp>

namespace quorvane {

namespace key = messageKey;

nlohmann::ordered_json MacMessage::json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out[key::type] = std::string(typeTexts.text(type()));
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Paired>) {
                out[key::token] = m.token;
            } else if constexpr (std::is_same_v<T, ShowDeck>) {
                out[key::deck] = toJson(m.deck);
            } else if constexpr (std::is_same_v<T, Update>) {
                out[key::app] = std::string(appTexts.text(m.app));
            } else {
                static_assert(std::is_same_v<T, Unpaired>);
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
    auto text = messageType(object);
    auto type = typeTexts.parse(text);
    if (!type) {
        throw UnknownMessageType(text);
    }
    switch (*type) {
    case Type::paired:
        return paired(requiredString(object, key::token));
    case Type::deck:
        return deck(deckFromJson(required(object, key::deck)));
    case Type::update: {
        auto raw = requiredString(object, key::app);
        auto app = appTexts.parse(raw);
        if (!app) {
            throw DecodingError(DecodingError::Kind::dataCorrupted,
                                "\"" + raw + "\" isn't an app to update (phone or mac).");
        }
        return update(*app);
    }
    case Type::unpaired:
        return unpaired();
    }
    throw UnknownMessageType(text);
}

MacMessage MacMessage::decode(std::string_view text) {
    return fromJson(decoding::parse(text));
}

} // namespace quorvane
