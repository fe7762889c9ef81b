#include "DeckModel/PhoneMessage.h"

#include "DeckModel/JsonText.h"
#include "DeckModel/MessageKey.h"
#include "DeckModel/UnknownMessageType.h"

#include "Json/JsonReading.h"
#include <nlohmann/json.hpp>

namespace quorvane {

namespace key = messageKey;

nlohmann::ordered_json PhoneMessage::json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out[key::type] = std::string(typeTexts.text(type()));
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Pair>) {
                out[key::code] = m.code;
                out[key::name] = m.name;
                out[key::version] = m.protocol;
            } else if constexpr (std::is_same_v<T, Hello>) {
                out[key::token] = m.token;
                out[key::version] = m.protocol;
            } else if constexpr (std::is_same_v<T, Down> || std::is_same_v<T, Up> ||
                                 std::is_same_v<T, Cancel>) {
                out[key::key] = m.key;
            } else {
                static_assert(std::is_same_v<T, Forget>);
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
    auto text = messageType(object);
    auto type = typeTexts.parse(text);
    if (!type) {
        throw UnknownMessageType(text);
    }
    switch (*type) {
    case Type::pair:
        return pair(requiredString(object, key::code),
                    optionalString(object, key::name).value_or(std::string(defaultName)),
                    optionalInteger(object, key::version).value_or(0));
    case Type::hello:
        return hello(requiredString(object, key::token),
                     optionalInteger(object, key::version).value_or(0));
    case Type::down:
        return down(requiredString(object, key::key));
    case Type::up:
        return up(requiredString(object, key::key));
    case Type::cancel:
        return cancel(requiredString(object, key::key));
    case Type::forget:
        return forget();
    }
    throw UnknownMessageType(text);
}

PhoneMessage PhoneMessage::decode(std::string_view text) {
    return fromJson(decoding::parse(text));
}

} // namespace quorvane
