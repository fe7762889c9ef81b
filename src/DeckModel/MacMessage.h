#pragma once

#include "DeckModel/Deck.h"
#include "Text/EnumTable.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane {

// What this computer sends to a phone: one JSON object told apart by its "type".
struct MacMessage {
    // The side that must be updated because the two speak different protocol versions.
    enum class App { phone, mac };
    static constexpr auto appTexts = enumTable<App>({{App::phone, "phone"}, {App::mac, "mac"}});

    // The token of a phone that has just paired.
    struct Paired {
        std::string token;
        bool operator==(const Paired&) const = default;
    };
    // The deck to draw.
    struct ShowDeck {
        Deck deck;
        bool operator==(const ShowDeck&) const = default;
    };
    struct Update {
        App app = App::phone;
        bool operator==(const Update&) const = default;
    };
    // The phone is not paired (any more).
    struct Unpaired {
        bool operator==(const Unpaired&) const = default;
    };

    std::variant<Paired, ShowDeck, Update, Unpaired> value;

    // The "type" of each case, in the order of `value`'s alternatives.
    enum class Type { paired, deck, update, unpaired };
    static constexpr auto typeTexts = enumTable<Type>({
        {Type::paired, "paired"},
        {Type::deck, "deck"},
        {Type::update, "update"},
        {Type::unpaired, "unpaired"},
    });
    Type type() const { return static_cast<Type>(value.index()); }

    static MacMessage paired(std::string token) { return {Paired{std::move(token)}}; }
    static MacMessage deck(Deck deck) { return {ShowDeck{std::move(deck)}}; }
    static MacMessage update(App app) { return {Update{app}}; }
    static MacMessage unpaired() { return {Unpaired{}}; }

    // The JSON object: "type" and every member of the case.
    nlohmann::ordered_json json() const;
    // Its compact text, as sent in one WebSocket text message.
    std::string text() const;

    // Throws UnknownMessageType for a "type" that names no message of this side,
    // DecodingError for anything else that does not read.
    static MacMessage fromJson(const nlohmann::json& object);
    static MacMessage decode(std::string_view text);

    bool operator==(const MacMessage&) const = default;
};

static_assert(MacMessage::appTexts.listsEveryCaseInOrder());
static_assert(MacMessage::typeTexts.listsEveryCaseInOrder());
static_assert(MacMessage::typeTexts.size() == std::variant_size_v<decltype(MacMessage::value)>);

} // namespace quorvane
