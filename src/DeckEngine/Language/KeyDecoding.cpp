#include "DeckEngine/Language/DeckDecoding.h"
#include "DeckEngine/Language/WorkspaceValue.h"

namespace quorvane {

namespace {

std::optional<Template> optionalTemplate(const Json5Decoder& object, std::string_view key) {
    if (auto member = presentMember(object, key)) {
        return decodeTemplate(*member);
    }
    return std::nullopt;
}

std::optional<HexColor> optionalColor(const Json5Decoder& object, std::string_view key) {
    if (auto member = presentMember(object, key)) {
        return decodeColor(*member);
    }
    return std::nullopt;
}

std::optional<Flag> optionalFlag(const Json5Decoder& object, std::string_view key) {
    if (auto member = presentMember(object, key)) {
        return decodeFlag(*member);
    }
    return std::nullopt;
}

std::optional<std::vector<Action>> optionalActions(const Json5Decoder& object,
                                                   std::string_view key) {
    if (auto member = presentMember(object, key)) {
        return decodeList(*member, decodeAction);
    }
    return std::nullopt;
}

// A status template written as plain text must name a status.
void checkStatusText(const Json5Decoder& decoder, const Template& status) {
    const auto& parts = status.parts();
    std::string text;
    if (parts.size() == 1) {
        const auto* plain = std::get_if<std::string>(&parts.front());
        if (plain == nullptr) {
            return;
        }
        text = *plain;
    } else if (!parts.empty()) {
        return;
    }
    if (!agentStatusFromDeckName(text)) {
        throw decoder.dataCorrupted("unknown status \"" + text +
                                    "\": it's one of \"blocked\", \"error\", \"done\", "
                                    "\"working\", \"idle\", \"none\"");
    }
}

} // namespace

KeySpec decodeKeySpec(const Json5Decoder& decoder) {
    rejectUnknownKeys(decoder,
                      {"use", "repeat", "where", "style", "press", "hold", "down", "up", "title",
                       "label", "detail", "corner", "status", "accent", "background", "labelColor",
                       "selected", "pulse", "dim"},
                      "a key");
    KeySpec key;
    if (auto repeat = presentMember(decoder, "repeat")) {
        auto expression = decodeExpression(*repeat);
        if (!std::holds_alternative<Expression::Path>(expression.node())) {
            throw repeat->dataCorrupted(
                "repeat takes the path to a list, such as \"rex.workspaces\"");
        }
        key.repeatOver = std::move(expression);
    }
    if (auto use = presentMember(decoder, "use")) {
        key.use = use->string();
    }
    if (auto where = presentMember(decoder, "where")) {
        key.filter = decodeExpression(*where);
    }
    key.look = decodeLook(decoder);
    if (auto style = presentMember(decoder, "style")) {
        key.style = decodeList(*style, decodeStyle);
    }
    key.press = optionalActions(decoder, "press");
    key.hold = optionalActions(decoder, "hold");
    key.down = optionalActions(decoder, "down");
    key.up = optionalActions(decoder, "up");
    return key;
}

Look decodeLook(const Json5Decoder& decoder) {
    Look look;
    if (auto status = presentMember(decoder, "status")) {
        look.status = decodeTemplate(*status);
        checkStatusText(*status, *look.status);
    }
    look.title = optionalTemplate(decoder, "title");
    look.label = optionalTemplate(decoder, "label");
    look.detail = optionalTemplate(decoder, "detail");
    look.corner = optionalTemplate(decoder, "corner");
    look.accent = optionalColor(decoder, "accent");
    look.background = optionalColor(decoder, "background");
    look.labelColor = optionalColor(decoder, "labelColor");
    look.selected = optionalFlag(decoder, "selected");
    look.pulse = optionalFlag(decoder, "pulse");
    look.dim = optionalFlag(decoder, "dim");
    return look;
}

Style decodeStyle(const Json5Decoder& decoder) {
    rejectUnknownKeys(decoder,
                      {"when", "title", "label", "detail", "corner", "status", "accent",
                       "background", "labelColor", "selected", "pulse", "dim"},
                      "a style");
    auto when = decodeExpression(decoder.required("when"));
    return Style{std::move(when), decodeLook(decoder)};
}

Flag decodeFlag(const Json5Decoder& decoder) {
    if (const bool* constant = decoder.value().ifBoolean()) {
        return Flag::constant(*constant);
    }
    return Flag::of(decodeTemplate(decoder));
}

Template decodeTemplate(const Json5Decoder& decoder) {
    const auto& text = decoder.string();
    try {
        return Template::parse(text);
    } catch (const ExpressionError& error) {
        throw decoder.dataCorrupted(error.what());
    }
}

Expression decodeExpression(const Json5Decoder& decoder) {
    const auto& text = decoder.string();
    try {
        return Expression::parse(text);
    } catch (const ExpressionError& error) {
        throw decoder.dataCorrupted(error.what());
    }
}

HexColor decodeColor(const Json5Decoder& decoder) {
    const auto& text = decoder.string();
    if (auto color = HexColor::parse(text)) {
        return *color;
    }
    throw decoder.dataCorrupted("\"" + text + "\" isn't a #RRGGBB color");
}

} // namespace quorvane
