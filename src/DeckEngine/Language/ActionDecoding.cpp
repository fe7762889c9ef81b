/*
 * Turns JSON5 values into actions, triggers, times and plugin settings, and throws an error made
 * by the decoder concerned when a value doesn't fit. decodeAction is the centre: a text goes to
 * decodeActionText, an object is told apart by its set of keys, and a conditional's lists come
 * back to decodeAction for their elements. decodeSeconds serves both an action's timeout and a
 * plugin's schedule, so the two share one range, which decodeEvery narrows further.
 */
#include "DeckEngine/Language/DeckDecoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace quorvane {

namespace {

constexpr double secondsInADay = 86400;

// Splits at the first dot, so "rex.focus" gives plugin "rex" and action "focus", and any later dot
// stays in the action. The name must contain a dot; both callers check this first.
Action pluginAction(std::string_view name, std::optional<Template> argument) {
    auto dot = name.find('.');
    return Action{Action::Plugin{std::string(name.substr(0, dot)),
                                 std::string(name.substr(dot + 1)), std::move(argument)}};
}

Action decodeActionText(const Json5Decoder& decoder, const std::string& text) {
    if (text == "focus") {
        return Action{Action::Focus{}};
    }
    if (text == "ok") {
        return Action{Action::Ok{}};
    }
    if (text == "alert") {
        return Action{Action::Alert{}};
    }
    if (text == "new") {
        return Action{Action::New{}};
    }
    // Comes after the fixed words; any other text with a dot is taken as a plugin's action,
    // without checking here that such a plugin exists.
    if (text.find('.') != std::string::npos) {
        return pluginAction(text, std::nullopt);
    }
    throw decoder.dataCorrupted("unknown action \"" + text +
                                "\": the actions are \"focus\", \"new\", \"ok\", \"alert\", { "
                                "page }, { open }, { new }, { run, timeout }, { if, do, else }, "
                                "and plugins' own, such as \"rex.focus\"");
}

// True only for a template that has a plain text which is empty. One without a plain text passes,
// as its result isn't known while decoding.
bool isPlainEmpty(const Template& tmpl) {
    auto text = plainText(tmpl);
    return text && text->empty();
}

// A text of a number in full, as seconds before the unit is applied.
std::optional<double> readNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        // std::from_chars takes a minus but no leading plus, so the plus is removed by hand. The
        // second test stops "+-5" from being read as -5.
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            return std::nullopt;
        }
    }
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be used up: "5x" parses as 5 but leaves a rest, so it is no number.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

} // namespace

Action decodeAction(const Json5Decoder& decoder) {
    if (const auto* text = decoder.value().ifString()) {
        return decodeActionText(decoder, *text);
    }
    const auto& object = decoder.object();
    // Looked for before the unknown keys are refused, because a plugin's action name isn't among
    // the fixed keys.
    bool namesPluginAction = std::any_of(object.begin(), object.end(), [](const auto& member) {
        return member.key.find('.') != std::string::npos;
    });
    if (namesPluginAction) {
        // A plugin's action therefore takes no timeout or other key beside it.
        if (object.size() != 1) {
            throw decoder.dataCorrupted("a plugin's action is an object with only its name");
        }
        const auto& member = object.front();
        std::optional<Template> argument;
        // A null value means no argument, which gives the same action as writing the bare text.
        if (!member.value.isNull()) {
            argument = decodeTemplate(decoder.child(member.value));
        }
        return pluginAction(member.key, std::move(argument));
    }
    rejectUnknownKeys(decoder, {"page", "open", "new", "run", "timeout", "if", "do", "else"},
                      "an action");
    std::optional<Seconds> timeout;
    // Decoded before the shape is looked at, so a malformed time is reported first, even on an
    // action that takes no timeout.
    if (auto given = presentMember(decoder, "timeout")) {
        timeout = decodeSeconds(*given);
    }
    std::set<std::string_view> shape;
    for (const auto& member : object) {
        // `timeout` is left out of the shape so that { run } and { run, timeout } both match
        // `run`; whether it is allowed is decided below.
        if (member.key != "timeout") {
            shape.insert(member.key);
        }
    }
    using Shape = std::set<std::string_view>;
    static const Shape page{"page"}, open{"open"}, folder{"new"}, run{"run"}, ifDo{"if", "do"},
        ifDoElse{"if", "do", "else"};
    if (shape == run) {
        auto runDecoder = decoder.required("run");
        auto command = decodeList(runDecoder, decodeTemplate);
        if (command.empty() || isPlainEmpty(command.front())) {
            throw runDecoder.dataCorrupted("needs an executable, then its arguments");
        }
        return Action{Action::Run{std::move(command),
                                  timeout ? timeout->value : Action::Run::defaultTimeout}};
    }
    bool known =
        shape == page || shape == open || shape == folder || shape == ifDo || shape == ifDoElse;
    // Unknown shapes are let through here, so that { page, open, timeout } gets the general error
    // at the end and not one about its timeout.
    if (known && timeout) {
        throw decoder.dataCorrupted("only run takes a timeout");
    }
    if (shape == page) {
        return Action{Action::Page{decodeTemplate(decoder.required("page"))}};
    }
    if (shape == open) {
        return Action{Action::Open{decodeTemplate(decoder.required("open"))}};
    }
    if (shape == folder) {
        return Action{Action::New{decodeTemplate(decoder.required("new"))}};
    }
    // The single-key shapes have returned by now, so a known shape is a conditional, with or
    // without `else`. A missing `else` leaves an empty list.
    if (known) {
        auto condition = decodeExpression(decoder.required("if"));
        auto then = decodeList(decoder.required("do"), decodeAction);
        std::vector<Action> otherwise;
        if (auto given = presentMember(decoder, "else")) {
            otherwise = decodeList(*given, decodeAction);
        }
        return Action{
            Action::Conditional{std::move(condition), std::move(then), std::move(otherwise)}};
    }
    throw decoder.dataCorrupted("an action is one of { page }, { open }, { new }, { run }, { if, "
                                "do, else } or a plugin's own");
}

Trigger decodeTrigger(const Json5Decoder& decoder) {
    rejectUnknownKeys(decoder, {"when", "do"}, "a trigger");
    auto when = decodeExpression(decoder.required("when"));
    return Trigger{std::move(when), decodeList(decoder.required("do"), decodeAction)};
}

// Takes a number as seconds, or a text with a unit: "5m" gives 5 * 60 = 300 and "1.5h" gives 5400.
// A text without a unit, such as "90", is refused although the number 90 is accepted.
Seconds decodeSeconds(const Json5Decoder& decoder) {
    double seconds = 0;
    if (const double* given = decoder.value().ifNumber()) {
        seconds = *given;
    } else {
        const auto& text = decoder.string();
        double unit = 0;
        switch (text.empty() ? '\0' : text.back()) {
        case 's':
            unit = 1;
            break;
        case 'm':
            unit = 60;
            break;
        case 'h':
            unit = 3600;
            break;
        default:
            break;
        }
        // A unit of 0 marks a last character that is none of s, m and h, which includes the empty
        // text; the test also keeps substr from getting size() - 1 of an empty text.
        auto number = unit != 0 ? readNumber(std::string_view(text).substr(0, text.size() - 1))
                                : std::nullopt;
        if (!number) {
            throw decoder.dataCorrupted("\"" + text +
                                        "\" isn't a time: write seconds, or \"90s\", \"5m\" or "
                                        "\"1h\"");
        }
        seconds = *number * unit;
    }
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // "24h" is exactly 86400 and passes, "25h" is 90000 and fails.
    if (!(seconds > 0 && seconds <= secondsInADay)) {
        throw decoder.dataCorrupted("a time is more than zero and at most a day (\"24h\")");
    }
    return Seconds{seconds};
}

// Unlike an action's `run`, these words are plain strings and not templates, so an empty
// executable can be told at once.
std::vector<std::string> decodeRunWords(const Json5Decoder& object) {
    auto runDecoder = object.required("run");
    auto run = decodeList(runDecoder, [](const Json5Decoder& element) { return element.string(); });
    if (run.empty() || run.front().empty()) {
        throw runDecoder.dataCorrupted("needs an executable, then its arguments");
    }
    return run;
}

double decodeEvery(const Json5Decoder& object) {
    auto every = presentMember(object, "every");
    if (!every) {
        throw object.dataCorruptedAt("every", "missing every: how often it runs, such as \"60s\"");
    }
    auto seconds = decodeSeconds(*every);
    // decodeSeconds has already refused zero, negative times and more than a day, so the result
    // lies between 1 and 86400. "0.5s" is a valid timeout but fails here.
    if (seconds.value < 1) {
        throw every->dataCorrupted("a plugin runs at most once a second (\"1s\")");
    }
    return seconds.value;
}

PluginSetting decodePluginSetting(const Json5Decoder& decoder) {
    if (const bool* flag = decoder.value().ifBoolean()) {
        // Of the two booleans only false has a meaning; true is refused with a hint at the object
        // form.
        if (*flag) {
            throw decoder.dataCorrupted(
                "false turns a plugin off; a plugin of your own is { run, every }");
        }
        return PluginSetting::off();
    }
    rejectUnknownKeys(decoder, {"run", "every"}, "a plugin");
    auto run = decodeRunWords(decoder);
    double every = decodeEvery(decoder);
    return PluginSetting::scheduled(std::move(run), every);
}

} // namespace quorvane
