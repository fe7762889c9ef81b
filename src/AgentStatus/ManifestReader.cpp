/*
 * Parses TOML and copies it into plain Manifest structs, throwing AgentRuleError at the first
 * problem met. The work goes top down: the root table is checked and read first, its rules come
 * last, and each rule's table is read a second time as the rule's top gate, whose sub-gates are
 * read recursively. Each table is wrapped with the word its errors use and is tested for unknown
 * keys before its values are read. Strings are copied out of the parsed tree, so the result does
 * not depend on the tree or on the input text.
 */
#include "AgentStatus/ManifestReader.h"

#include "AgentStatus/AgentRuleError.h"

#include <algorithm>
#include <array>
#include <span>
#include <toml++/toml.h>

namespace quorvane {

namespace {

// updated_at is let through here but not read, so its value may have any type.
constexpr std::array<std::string_view, 6> manifestKeys{
    "id", "version", "min_engine_version", "updated_at", "aliases", "rules"};
// A rule's table is also its top gate, so the keys of a gate must all be listed here too.
constexpr std::array<std::string_view, 14> ruleKeys{"id",
                                                    "state",
                                                    "priority",
                                                    "region",
                                                    "visible_idle",
                                                    "visible_blocker",
                                                    "visible_working",
                                                    "skip_state_update",
                                                    "all",
                                                    "any",
                                                    "not",
                                                    "contains",
                                                    "regex",
                                                    "line_regex"};
constexpr std::array<std::string_view, 6> gateKeys{"all",      "any",   "not",
                                                   "contains", "regex", "line_regex"};

// A TOML table being read, with the word that its errors name it by.
struct Object {
    // Both members only refer to data held elsewhere, so an Object must not outlive the table; the
    // contexts used here are string literals.
    const toml::table& table;
    std::string_view context;

    [[noreturn]] void wrongType(std::string_view key) const {
        throw AgentRuleError(std::string(context) + " " + std::string(key) + " has the wrong type");
    }

    // The value under `key` as a T, none when absent; a value of another type is refused.
    template <class T> std::optional<T> value(std::string_view key) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        // No conversion takes place: priority = 1.0 is a float node, not an integer, and is
        // refused.
        const auto* typed = node->as<T>();
        if (typed == nullptr) {
            wrongType(key);
        }
        return typed->get();
    }

    std::optional<std::string> text(std::string_view key) const { return value<std::string>(key); }
    // A text that must be there: "<context> has no <key>" without it.
    std::string requiredText(std::string_view key) const {
        auto found = text(key);
        if (!found) {
            throw AgentRuleError(std::string(context) + " has no " + std::string(key));
        }
        return *found;
    }
    std::optional<std::int64_t> integer(std::string_view key) const {
        return value<std::int64_t>(key);
    }
    bool flag(std::string_view key) const { return value<bool>(key).value_or(false); }

    // Hands each element of the array under `key` to `each`, refusing one that is no E.
    template <class E, class Each> void forEach(std::string_view key, Each each) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return;
        }
        const toml::array* items = node->as_array();
        if (items == nullptr) {
            wrongType(key);
        }
        // Elements are handed over as they are checked, so those before a bad one have already
        // reached the callback when it throws.
        for (const toml::node& item : *items) {
            const auto* typed = item.as<E>();
            if (typed == nullptr) {
                wrongType(key);
            }
            each(*typed);
        }
    }

    std::vector<std::string> texts(std::string_view key) const {
        std::vector<std::string> out;
        forEach<std::string>(
            key, [&](const toml::value<std::string>& item) { out.push_back(item.get()); });
        return out;
    }
};

bool before(const toml::source_position& a, const toml::source_position& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// Refuses the table's first unknown key in file order (the reader keeps keys sorted).
void rejectUnknownKeys(const Object& object, std::span<const std::string_view> known) {
    const toml::key* first = nullptr;
    for (const auto& [key, value] : object.table) {
        if (std::find(known.begin(), known.end(), key.str()) != known.end()) {
            continue;
        }
        if (first == nullptr || before(key.source().begin, first->source().begin)) {
            first = &key;
        }
    }
    if (first != nullptr) {
        throw AgentRuleError(std::string(object.context) + " has unknown field " +
                             std::string(first->str()));
    }
}

// Declared ahead because readGate and readSubGates call each other; the recursion ends at gates
// without sub-gates.
ManifestGate readGate(const Object& object);

std::vector<ManifestGate> readSubGates(const Object& object, std::string_view key) {
    // Each element is checked and read before the next one is looked at.
    std::vector<ManifestGate> gates;
    object.forEach<toml::table>(key, [&](const toml::table& table) {
        Object sub{table, "gate"};
        rejectUnknownKeys(sub, gateKeys);
        gates.push_back(readGate(sub));
    });
    return gates;
}

ManifestGate readGate(const Object& object) {
    ManifestGate gate;
    gate.all = readSubGates(object, "all");
    gate.any = readSubGates(object, "any");
    gate.not_ = readSubGates(object, "not");
    gate.contains = object.texts("contains");
    gate.regex = object.texts("regex");
    gate.lineRegex = object.texts("line_regex");
    return gate;
}

ManifestRule readRule(const toml::table& table) {
    Object object{table, "rule"};
    // Done once for both roles of the table, since readGate does not check keys itself.
    rejectUnknownKeys(object, ruleKeys);
    ManifestRule rule;
    rule.id = object.requiredText("id");
    if (auto state = object.text("state")) {
        // Only a state that is present but not recognised is refused; without the key the state
        // stays empty. The id is read before this because the message uses it.
        rule.state = agentStateTexts.parse(*state);
        if (!rule.state) {
            throw AgentRuleError("rule " + rule.id + " has unknown state " + *state);
        }
    }
    rule.priority = object.integer("priority").value_or(0);
    // Kept as text here; validateRule parses it and refuses an invalid region.
    rule.region = object.text("region").value_or("whole_recent");
    rule.visibleEvidence = object.flag("visible_idle") || object.flag("visible_blocker") ||
                           object.flag("visible_working");
    rule.skipStateUpdate = object.flag("skip_state_update");
    rule.gate = readGate(object);
    return rule;
}

} // namespace

Manifest readManifest(std::string_view toml) {
    // Declared outside the try block because the Object below refers to it.
    toml::table root;
    try {
        root = toml::parse(toml);
    } catch (const toml::parse_error& error) {
        throw AgentRuleError("not valid TOML: " + std::string(error.description()));
    }
    Object object{root, "manifest"};
    rejectUnknownKeys(object, manifestKeys);
    Manifest manifest;
    manifest.id = object.requiredText("id");
    manifest.version = object.text("version");
    manifest.minEngineVersion = object.integer("min_engine_version");
    manifest.aliases = object.texts("aliases");
    // Rules are appended in the order of the array; without the key the manifest is returned with
    // no rules, which validateManifest refuses.
    object.forEach<toml::table>(
        "rules", [&](const toml::table& rule) { manifest.rules.push_back(readRule(rule)); });
    return manifest;
}

} // namespace quorvane
