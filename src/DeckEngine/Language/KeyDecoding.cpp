/*
 * Decodes keys, styles and looks of the deck file from JSON5 into their structs. decodeKeySpec and
 * decodeStyle first refuse unknown members, then hand the same decoder to decodeLook for the
 * fields they share. Templates and expressions go through parsedText, which turns a parse error
 * into a decoding error, so callers see bad syntax and bad structure reported the same way.
 */
#include "DeckEngine/Language/DeckDecoding.h"
#include "DeckEngine/Language/WorkspaceValue.h"

namespace quorvane {

namespace {

std::vector<Action> decodeActions(const Json5Decoder& decoder) {
    return decodeList(decoder, decodeAction);
}

// The text parsed with `parse`; a parse error is refused at the text's own path.
template <class Parse> auto parsedText(const Json5Decoder& decoder, Parse parse) {
    const auto& text = decoder.string();
    try {
        return parse(text);
    } catch (const ExpressionError& error) {
        // Uses what() and not message(), so the refusal also tells the character place within the
        // text.
        throw decoder.dataCorrupted(error.what());
    }
}

// A status template written as plain text must name a status.
void checkStatusText(const Json5Decoder& decoder, const Template& status) {
    auto text = plainText(status);
    // A template with a placeholder has no plain text and passes, since its status is known only
    // once it is rendered. An empty text does count as plain and is checked.
    if (text && !agentStatusFromDeckName(*text)) {
        throw decoder.dataCorrupted("unknown status \"" + *text +
                                    "\": it's one of \"blocked\", \"error\", \"done\", "
                                    "\"working\", \"idle\", \"none\"");
    }
}

} // namespace

// Relies on Template::parse joining neighbouring literal characters into one part: "a{{b" is the
// single part "a{b". Fixed text is therefore no part at all or one string, and no result means
// that a placeholder is present.
std::optional<std::string> plainText(const Template& tmpl) {
    const auto& parts = tmpl.parts();
    if (parts.empty()) {
        return std::string();
    }
    if (parts.size() == 1) {
        if (const auto* text = std::get_if<std::string>(&parts.front())) {
            return *text;
        }
    }
    return std::nullopt;
}

KeySpec decodeKeySpec(const Json5Decoder& decoder) {
    // decodeLook does not check for unknown members itself, so a new look field must be added to
    // this list and to the one in decodeStyle, or files that use it are refused.
    rejectUnknownKeys(decoder,
                      {"use", "repeat", "where", "style", "press", "hold", "down", "up", "title",
                       "label", "detail", "corner", "status", "accent", "background", "labelColor",
                       "selected", "pulse", "dim"},
                      "a key");
    KeySpec key;
    if (auto repeat = presentMember(decoder, "repeat")) {
        auto expression = decodeExpression(*repeat);
        // KeySpec promises that repeatOver is a path, and this check keeps that promise: "a || b"
        // is refused, while "(a.b)" passes because parentheses leave no node in the tree.
        if (!std::holds_alternative<Expression::Path>(expression.node())) {
            throw repeat->dataCorrupted(
                "repeat takes the path to a list, such as \"rex.workspaces\"");
        }
        key.repeatOver = std::move(expression);
    }
    key.use = decodeIfPresent(decoder, "use", [](const Json5Decoder& use) { return use.string(); });
    key.filter = decodeIfPresent(decoder, "where", decodeExpression);
    key.look = decodeLook(decoder);
    // style is a plain vector, so a missing member and an empty list come out the same, unlike the
    // action lists below.
    if (auto style = presentMember(decoder, "style")) {
        key.style = decodeList(*style, decodeStyle);
    }
    key.press = decodeIfPresent(decoder, "press", decodeActions);
    key.hold = decodeIfPresent(decoder, "hold", decodeActions);
    key.down = decodeIfPresent(decoder, "down", decodeActions);
    key.up = decodeIfPresent(decoder, "up", decodeActions);
    return key;
}

Look decodeLook(const Json5Decoder& decoder) {
    Look look;
    // Taken as a decoder and not through decodeIfPresent, because checkStatusText needs it to
    // raise the error at the status member.
    if (auto status = presentMember(decoder, "status")) {
        look.status = decodeTemplate(*status);
        checkStatusText(*status, *look.status);
    }
    look.title = decodeIfPresent(decoder, "title", decodeTemplate);
    look.label = decodeIfPresent(decoder, "label", decodeTemplate);
    look.detail = decodeIfPresent(decoder, "detail", decodeTemplate);
    look.corner = decodeIfPresent(decoder, "corner", decodeTemplate);
    look.accent = decodeIfPresent(decoder, "accent", decodeColor);
    look.background = decodeIfPresent(decoder, "background", decodeColor);
    look.labelColor = decodeIfPresent(decoder, "labelColor", decodeColor);
    look.selected = decodeIfPresent(decoder, "selected", decodeFlag);
    look.pulse = decodeIfPresent(decoder, "pulse", decodeFlag);
    look.dim = decodeIfPresent(decoder, "dim", decodeFlag);
    return look;
}

Style decodeStyle(const Json5Decoder& decoder) {
    rejectUnknownKeys(decoder,
                      {"when", "title", "label", "detail", "corner", "status", "accent",
                       "background", "labelColor", "selected", "pulse", "dim"},
                      "a style");
    auto when = decodeExpression(decoder.required("when"));
    // A style's look fields stand beside "when" in the same object, so decodeLook gets the style's
    // own decoder.
    return Style{std::move(when), decodeLook(decoder)};
}

Flag decodeFlag(const Json5Decoder& decoder) {
    // Only a bare true or false becomes a constant. The quoted text "true" becomes a template,
    // which Flag::evaluate also finds true by rendering it.
    if (const bool* constant = decoder.value().ifBoolean()) {
        return Flag::constant(*constant);
    }
    return Flag::of(decodeTemplate(decoder));
}

Template decodeTemplate(const Json5Decoder& decoder) {
    return parsedText(decoder, [](const std::string& text) { return Template::parse(text); });
}

Expression decodeExpression(const Json5Decoder& decoder) {
    return parsedText(decoder, [](const std::string& text) { return Expression::parse(text); });
}

HexColor decodeColor(const Json5Decoder& decoder) {
    const auto& text = decoder.string();
    if (auto color = HexColor::parse(text)) {
        return *color;
    }
    throw decoder.dataCorrupted("\"" + text + "\" isn't a #RRGGBB color");
}

} // namespace quorvane
