/*
 * Builds the hook record on the sending side and turns it into JSON and back. Building is lenient:
 * fields that do not fit are left out and the line is still made. Decoding is strict: one wrong
 * type in a known part refuses the whole line, though unknown top-level keys are ignored. The
 * lookups at the end work on the finished record, whichever way it was made.
 */
#include "HookLine/HookLine.h"

#include "HookLine/Field.h"
#include "HookLine/HookInput.h"
#include "Platform/Paths.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

using nlohmann::json;

// The visitor is generic, so each alternative of the variant must be convertible to JSON.
json valueJson(const HookValue& value) {
    return std::visit([](const auto& v) { return json(v); }, value.value);
}

bool isKeptKey(std::string_view key) {
    return std::find(HookLine::keptEventKeys.begin(), HookLine::keptEventKeys.end(), key) !=
           HookLine::keptEventKeys.end();
}

} // namespace

HookLine HookLine::make(const Input& input) {
    HookLine line{.agent = input.agent, .name = input.name, .pids = input.pids, .time = input.time};
    // Input that is not an object counts as having no members, so the line still carries its
    // agent, name, pids, environment and time.
    auto members =
        HookInput::members(input.input, isKeptKey).value_or(std::vector<HookInput::Member>{});
    for (auto& [key, value] : members) {
        // A key given twice takes its last value.
        if (auto field = Field::read(value); field.value) {
            line.event.insert_or_assign(std::move(key), std::move(*field.value));
        } else {
            // The last value wins even when it does not fit: {"cwd":"/a","cwd":null} ends with no
            // "cwd", not with "/a".
            line.event.erase(key);
        }
    }
    for (std::string_view variable : variables) {
        if (auto found = input.environment.find(std::string(variable));
            found != input.environment.end()) {
            line.env.insert(*found);
        }
    }
    return line;
}

std::string HookLine::encoded() const {
    json object = json::object();
    object["agent"] = agent;
    if (name) {
        object["name"] = *name;
    }
    object["pids"] = pids;
    object["env"] = env;
    json fields = json::object();
    for (const auto& [key, value] : event) {
        fields[key] = valueJson(value);
    }
    object["event"] = std::move(fields);
    if (time) {
        object["time"] = *time;
    }
    // Without the replace handler, dump would throw on invalid UTF-8, which the agent, name or
    // environment may hold.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<HookLine> HookLine::decode(std::string_view bytes) {
    // With exceptions off, a parse failure gives a discarded value, which is not an object and so
    // ends in none below.
    json parsed = json::parse(bytes, nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    auto agent = parsed.find("agent");
    auto pids = parsed.find("pids");
    auto env = parsed.find("env");
    auto event = parsed.find("event");
    if (agent == parsed.end() || !agent->is_string() || pids == parsed.end() || !pids->is_array() ||
        env == parsed.end() || !env->is_object() || event == parsed.end() || !event->is_object()) {
        return std::nullopt;
    }
    HookLine line{.agent = agent->get<std::string>()};
    for (const auto& pid : *pids) {
        if (!pid.is_number_integer()) {
            return std::nullopt;
        }
        // The range is checked before narrowing, and unsigned values are compared as unsigned:
        // 2147483647 passes and 2147483648 refuses the line, where a bare cast could turn it
        // negative.
        bool fits = pid.is_number_unsigned()
                        ? pid.get<std::uint64_t>() <=
                              static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                        : pid.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                              pid.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
        if (!fits) {
            return std::nullopt;
        }
        line.pids.push_back(static_cast<std::int32_t>(pid.get<std::int64_t>()));
    }
    for (const auto& [key, value] : env->items()) {
        if (!value.is_string()) {
            return std::nullopt;
        }
        line.env.emplace(key, value.get<std::string>());
    }
    for (const auto& [key, value] : event->items()) {
        auto hookValue = Field::readUnbounded(value);
        if (!hookValue) {
            return std::nullopt;
        }
        line.event.emplace(key, std::move(*hookValue));
    }
    // An explicit null counts as absent, but any other type than a text refuses the line.
    if (auto name = parsed.find("name"); name != parsed.end() && !name->is_null()) {
        if (!name->is_string()) {
            return std::nullopt;
        }
        line.name = name->get<std::string>();
    }
    if (auto time = parsed.find("time"); time != parsed.end() && !time->is_null()) {
        if (!time->is_number()) {
            return std::nullopt;
        }
        line.time = time->get<double>();
    }
    return line;
}

const std::string* HookLine::text(std::string_view key) const {
    auto found = event.find(std::string(key));
    // Points into this line's map, so it holds only while the line lives and that entry is not
    // replaced or erased. An absent key and a value that is not a text both give null.
    return found == event.end() ? nullptr : found->second.text();
}

std::optional<std::string> HookLine::eventName() const {
    if (name) {
        return name;
    }
    for (std::string_view key : {"hook_event_name", "hookEventName"}) {
        if (const std::string* value = text(key)) {
            return *value;
        }
    }
    return std::nullopt;
}

std::string HookLine::socketPath() {
    return (paths::applicationSupportPath() / "agents.sock").string();
}

std::optional<std::string_view> HookLine::reply(std::string_view agent,
                                                const std::optional<std::string>& name) {
    // An absent name compares unequal to the text, so it gets no reply.
    if (agent == "cursor" && name == "beforeSubmitPrompt") {
        return std::string_view(R"({"continue":true})");
    }
    return std::nullopt;
}

} // namespace quorvane
