#include "DeckModel/PhoneMessage.h"

#include "DeckModel/JsonReading.h"
#include "DeckModel/JsonText.h"
#include "DeckModel/MessageKey.h"
#include "DeckModel/UnknownMessageType.h"

#include <nlohmann/json.hpp>

namespace quorvane {

namespace key = messageKey;

nlohmann::ordered_json PhoneMessage::json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Pair>) {
                out[key::type] = "pair";
                out[key::code] = m.code;
                out[key::name] = m.name;
                out[key::version] = m.protocol;
            } else if constexpr (std::is_same_v<T, Hello>) {
                out[key::type] = "hello";
                out[key::token] = m.token;
                out[key::version] = m.protocol;
            } else if constexpr (std::is_same_v<T, Down>) {
                out[key::type] = "down";
                out[key::key] = m.key;
            } else if constexpr (std::is_same_v<T, Up>) {
                out[key::type] = "up";
                out[key::key] = m.key;
            } else if constexpr (std::is_same_v<T, Cancel>) {
                out[key::type] = "cancel";
                out[key::key] = m.key;
            } else {
                out[key::type] = "forget";
            }
        },
        value);
    return out;
}

std::string PhoneMessage::text() const {
    return compactJsonText(json());
}

PhoneMessage PhoneMessage::fromJson(const nlohmann::json& object) {
    using namespace decoding;
    auto type = messageType(object);
    if (type == "pair") {
        return pair(requiredString(object, key::code),
                    optionalString(object, key::name).value_or(std::string(defaultName)),
                    optionalInteger(object, key::version).value_or(0));
    }
    if (type == "hello") {
        return hello(requiredString(object, key::token),
                     optionalInteger(object, key::version).value_or(0));
    }
    if (type == "down") {
        return down(requiredString(object, key::key));
    }
    if (type == "up") {
        return up(requiredString(object, key::key));
    }
    if (type == "cancel") {
        return cancel(requiredString(object, key::key));
    }
    if (type == "forget") {
        return forget();
    }
    throw UnknownMessageType(type);
}

PhoneMessage PhoneMessage::decode(std::string_view text) {
    return fromJson(decoding::parse(text));
}

} // namespace quorvane
