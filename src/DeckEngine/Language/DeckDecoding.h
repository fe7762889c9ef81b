#pragma once

#include "DeckEngine/Language/Action.h"
#include "DeckEngine/Language/DeckFile.h"
#include "DeckEngine/Language/DeckFileError.h"
#include "DeckEngine/Language/Expression.h"
#include "DeckEngine/Language/Flag.h"
#include "DeckEngine/Language/KeySpec.h"
#include "DeckEngine/Language/Look.h"
#include "DeckEngine/Language/Page.h"
#include "DeckEngine/Language/PluginSetting.h"
#include "DeckEngine/Language/StatusLook.h"
#include "DeckEngine/Language/Style.h"
#include "DeckEngine/Language/Template.h"
#include "DeckEngine/Language/Trigger.h"
#include "DeckModel/DeckLayout.h"
#include "DeckModel/HexColor.h"
#include "Json5/Json5Decoder.h"
#include "Json5/Json5DecodingError.h"
#include "Json5/Json5Error.h"
#include "Json5/Json5Reader.h"

#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Strict decoders of the deck folder's JSON5 files. Each reads one value at the decoder's
// coding path and gives the model value or throws the first Json5DecodingError it meets.

namespace quorvane {

// A time of the deck folder's files: seconds, more than 0 and at most a day.
struct Seconds {
    double value = 0;
};

// The object's members, after refusing the first key (in text order) that is not allowed:
// "<key>: unknown setting: <words> has <allowed keys joined by ", ">".
const Json5Object& rejectUnknownKeys(const Json5Decoder& decoder,
                                     std::initializer_list<std::string_view> allowed,
                                     std::string_view words);

// A data-corrupted error at the decoder's own path.
inline Json5DecodingError dataCorruptedError(const Json5Decoder& decoder,
                                             const std::string& message) {
    return decoder.dataCorrupted(message);
}

// The member's decoder, or none when it is absent or null.
std::optional<Json5Decoder> presentMember(const Json5Decoder& object, std::string_view key);

// The member decoded with `decode`, or none when it is absent or null.
template <class Decode>
auto decodeIfPresent(const Json5Decoder& object, std::string_view key, Decode decode)
    -> std::optional<std::decay_t<decltype(decode(object))>> {
    if (auto member = presentMember(object, key)) {
        return decode(*member);
    }
    return std::nullopt;
}

template <class Decode>
auto decodeList(const Json5Decoder& decoder, Decode decode)
    -> std::vector<std::decay_t<decltype(decode(decoder))>> {
    std::vector<std::decay_t<decltype(decode(decoder))>> list;
    const auto& array = decoder.array();
    list.reserve(array.size());
    for (const auto& element : array) {
        list.push_back(decode(decoder.child(element)));
    }
    return list;
}

// The text of a template written without expressions (the empty text for no parts); none when
// it holds an expression.
std::optional<std::string> plainText(const Template& tmpl);

DeckFile decodeDeckFile(const Json5Decoder& decoder);
// The root's "layout": "fit" or { columns, rows }.
DeckLayout decodeFileLayout(const Json5Decoder& decoder);
Page decodePage(const Json5Decoder& decoder);
KeySpec decodeKeySpec(const Json5Decoder& decoder);
// The look keys of the key or style object that `decoder` is on.
Look decodeLook(const Json5Decoder& decoder);
Style decodeStyle(const Json5Decoder& decoder);
StatusLook decodeStatusLook(const Json5Decoder& decoder);
Trigger decodeTrigger(const Json5Decoder& decoder);
Flag decodeFlag(const Json5Decoder& decoder);
Template decodeTemplate(const Json5Decoder& decoder);
Expression decodeExpression(const Json5Decoder& decoder);
HexColor decodeColor(const Json5Decoder& decoder);
Action decodeAction(const Json5Decoder& decoder);
Seconds decodeSeconds(const Json5Decoder& decoder);
// The object's "run": the executable, then its arguments (required, first word not empty).
std::vector<std::string> decodeRunWords(const Json5Decoder& object);
// The object's "every": a time of at least one second (required).
double decodeEvery(const Json5Decoder& object);
// One value of the deck's "plugins": false, or { run, every }.
PluginSetting decodePluginSetting(const Json5Decoder& decoder);

// Reads a JSON5 text and decodes its root with `decode`. Any fault becomes a DeckFileError
// with exactly one problem: a decoding error's problem text, else the error's description.
template <class Decode>
auto decodeJson5Document(std::string_view text, Decode decode)
    -> decltype(decode(std::declval<const Json5Decoder&>())) {
    try {
        Json5Value root;
        try {
            root = parseJson5(text);
        } catch (const Json5Error& fault) {
            throw Json5DecodingError::notJson5(fault);
        }
        return decode(Json5Decoder(root));
    } catch (const Json5DecodingError& error) {
        throw DeckFileError({error.problemText()});
    } catch (const DeckFileError&) {
        throw;
    } catch (const std::exception& error) {
        throw DeckFileError({error.what()});
    }
}

// A ready-made key file: one key object.
inline KeySpec decodeReadyMadeKey(std::string_view text) {
    return decodeJson5Document(text, decodeKeySpec);
}

} // namespace quorvane
