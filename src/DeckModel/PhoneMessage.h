#pragma once

#include "Text/EnumTable.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane {

// What a phone sends: one JSON object told apart by its "type".
struct PhoneMessage {
    // Pair with the one-time code of a pairing link.
    struct Pair {
        std::string code;
        std::string name;
        std::int64_t protocol = 0;
        bool operator==(const Pair&) const = default;
    };
    // Log in again with the token received when pairing.
    struct Hello {
        std::string token;
        std::int64_t protocol = 0;
        bool operator==(const Hello&) const = default;
    };
    // A key (its id as the deck carried it) pressed, released or abandoned.
    struct Down {
        std::string key;
        bool operator==(const Down&) const = default;
    };
    struct Up {
        std::string key;
        bool operator==(const Up&) const = default;
    };
    struct Cancel {
        std::string key;
        bool operator==(const Cancel&) const = default;
    };
    // Forget this computer.
    struct Forget {
        bool operator==(const Forget&) const = default;
    };

    // The name a "pair" without one gets.
    static constexpr std::string_view defaultName = "Phone";

    std::variant<Pair, Hello, Down, Up, Cancel, Forget> value;

    // The "type" of each case, in the order of `value`'s alternatives.
    enum class Type { pair, hello, down, up, cancel, forget };
    static constexpr auto typeTexts = enumTable<Type>({
        {Type::pair, "pair"},
        {Type::hello, "hello"},
        {Type::down, "down"},
        {Type::up, "up"},
        {Type::cancel, "cancel"},
        {Type::forget, "forget"},
    });
    Type type() const { return static_cast<Type>(value.index()); }

    static PhoneMessage pair(std::string code, std::string name, std::int64_t protocol) {
        return {Pair{std::move(code), std::move(name), protocol}};
    }
    static PhoneMessage hello(std::string token, std::int64_t protocol) {
        return {Hello{std::move(token), protocol}};
    }
    static PhoneMessage down(std::string key) { return {Down{std::move(key)}}; }
    static PhoneMessage up(std::string key) { return {Up{std::move(key)}}; }
    static PhoneMessage cancel(std::string key) { return {Cancel{std::move(key)}}; }
    static PhoneMessage forget() { return {Forget{}}; }

    // The JSON object: "type" and every member of the case.
    nlohmann::ordered_json json() const;
    // Its compact text.
    std::string text() const;

    // Throws UnknownMessageType for a "type" that names no phone message, DecodingError for
    // anything else that does not read.
    static PhoneMessage fromJson(const nlohmann::json& object);
    // Strict JSON text; throws as fromJson does, and DecodingError for text that is not JSON.
    static PhoneMessage decode(std::string_view text);

    bool operator==(const PhoneMessage&) const = default;
};

static_assert(PhoneMessage::typeTexts.listsEveryCaseInOrder());
static_assert(PhoneMessage::typeTexts.size() == std::variant_size_v<decltype(PhoneMessage::value)>);

} // namespace quorvane
