/*
 * Turns parsed JSON5 into the deck's model, refusing settings it doesn't know. decodeDeckFile
 * drives the work: it checks the root's keys, then hands each setting's child decoder to a
 * function for that type, which does the same one level down. Child decoders carry the path, so a
 * thrown error can name its place. The first fault ends the decoding, so the order of the calls
 * decides which of several faults is reported. Whether the parts fit together, such as page names
 * in actions, isn't judged here.
 */
#include "DeckEngine/Language/DeckDecoding.h"

#include "DeckEngine/Language/WorkspaceValue.h"
#include "Text/Joined.h"

#include <algorithm>

namespace quorvane {

namespace {

const char* const statusNames =
    "it's one of \"blocked\", \"error\", \"done\", \"working\", \"idle\", \"none\"";

DeckHaptics decodeHaptics(const Json5Decoder& decoder) {
    const auto& text = decoder.string();
    if (auto haptics = deckHapticsTexts.parse(text)) {
        return *haptics;
    }
    throw decoder.dataCorrupted("unknown haptics \"" + text +
                                "\": it's one of \"off\", \"light\", \"medium\", \"strong\"");
}

std::map<AgentStatus, StatusLook> decodeStatuses(const Json5Decoder& decoder) {
    std::map<AgentStatus, StatusLook> statuses;
    for (const auto& member : decoder.object()) {
        auto status = agentStatusFromDeckName(member.key);
        if (!status) {
            // The error is placed at the offending key, not at the whole object, and lists the
            // names that would be accepted.
            throw decoder.dataCorruptedAt(member.key,
                                          std::string("unknown status: ") + statusNames);
        }
        statuses[*status] = decodeStatusLook(decoder.child(member.value));
    }
    return statuses;
}

} // namespace

// Returns the decoder's own object by reference, so the result must not outlive what the decoder
// reads from. Callers run it before decoding members, so a misspelt key is reported ahead of a bad
// value.
const Json5Object& rejectUnknownKeys(const Json5Decoder& decoder,
                                     std::initializer_list<std::string_view> allowed,
                                     std::string_view words) {
    const auto& object = decoder.object();
    for (const auto& member : object) {
        if (std::find(allowed.begin(), allowed.end(), member.key) != allowed.end()) {
            continue;
        }
        throw decoder.dataCorruptedAt(member.key, "unknown setting: " + std::string(words) +
                                                      " has " + text::joined(allowed, ", "));
    }
    return object;
}

// Treats `dock: null` like a deck without `dock`, which lets the caller keep the model's default.
std::optional<Json5Decoder> presentMember(const Json5Decoder& object, std::string_view key) {
    auto member = object.member(key);
    if (member && member->isNull()) {
        return std::nullopt;
    }
    return member;
}

DeckFile decodeDeckFile(const Json5Decoder& decoder) {
    rejectUnknownKeys(
        decoder,
        {"layout", "haptics", "dock", "pages", "statuses", "triggers", "plugins", "showElsewhere"},
        "the deck");
    DeckFile deck;
    if (auto layout = presentMember(decoder, "layout")) {
        deck.layout = decodeFileLayout(*layout);
    }
    if (auto haptics = presentMember(decoder, "haptics")) {
        deck.haptics = decodeHaptics(*haptics);
    }
    if (auto showElsewhere = presentMember(decoder, "showElsewhere")) {
        deck.showElsewhere = showElsewhere->boolean();
    }
    if (auto dock = presentMember(decoder, "dock")) {
        deck.dock = decodeList(*dock, decodeKeySpec);
    }
    // The one setting a deck can't do without: a missing `pages` throws, while the optional
    // settings leave the defaults of DeckFile in place.
    auto pages = decoder.required("pages");
    for (const auto& member : pages.object()) {
        deck.pages.emplace(member.key, decodePage(pages.child(member.value)));
    }
    if (auto statuses = decoder.member("statuses")) {
        deck.statuses = decodeStatuses(*statuses);
    }
    if (auto triggers = presentMember(decoder, "triggers")) {
        deck.triggers = decodeList(*triggers, decodeTrigger);
    }
    if (auto plugins = presentMember(decoder, "plugins")) {
        for (const auto& member : plugins->object()) {
            deck.plugins.emplace(member.key, decodePluginSetting(plugins->child(member.value)));
        }
    }
    return deck;
}

DeckLayout decodeFileLayout(const Json5Decoder& decoder) {
    // A string is settled here, so any text but `fit` gets a message naming both forms instead of
    // a complaint about a missing object.
    if (const auto* text = decoder.value().ifString()) {
        if (*text == "fit") {
            return DeckLayout::fit();
        }
        throw decoder.dataCorrupted("a layout is \"fit\" or { columns, rows }");
    }
    rejectUnknownKeys(decoder, {"columns", "rows"}, "a grid");
    auto columns = decoder.required("columns").integer();
    auto rows = decoder.required("rows").integer();
    // The sides are tested while still 64-bit integers, before a grid is built from them. With 0
    // columns and 4 rows the error lands on the layout as a whole, not on `columns`.
    auto fits = [](std::int64_t side) { return side >= 1 && side <= DeckLayout::maxSide; };
    if (!fits(columns) || !fits(rows)) {
        throw decoder.dataCorrupted("columns and rows are each 1 to 16");
    }
    return DeckLayout::grid(columns, rows);
}

Page decodePage(const Json5Decoder& decoder) {
    // A page has two forms: a bare list of keys, or an object that can also hold the other page
    // settings. An empty list is accepted in both.
    if (decoder.value().ifArray() != nullptr) {
        return Page(decodeList(decoder, decodeKeySpec));
    }
    rejectUnknownKeys(decoder, {"keys", "empty", "back", "returnHome"}, "a page");
    Page page(decodeList(decoder.required("keys"), decodeKeySpec));
    // Remembers that the object form was used; checkDeck reads this to build paths that match the
    // text.
    page.listed = false;
    page.empty = decodeIfPresent(decoder, "empty", decodeKeySpec);
    if (auto back = presentMember(decoder, "back")) {
        page.back = back->boolean();
    }
    if (auto returnHome = presentMember(decoder, "returnHome")) {
        // Only the number of seconds is kept; decodeSeconds has applied its limits by then.
        page.returnHome = decodeSeconds(*returnHome).value;
    }
    return page;
}

// Each part is optional on its own, and a null or absent one stays unset in the look.
StatusLook decodeStatusLook(const Json5Decoder& decoder) {
    rejectUnknownKeys(decoder, {"label", "accent", "background", "labelColor"}, "a status's look");
    StatusLook look;
    look.label =
        decodeIfPresent(decoder, "label", [](const Json5Decoder& label) { return label.string(); });
    look.accent = decodeIfPresent(decoder, "accent", decodeColor);
    look.background = decodeIfPresent(decoder, "background", decodeColor);
    look.labelColor = decodeIfPresent(decoder, "labelColor", decodeColor);
    return look;
}

} // namespace quorvane
