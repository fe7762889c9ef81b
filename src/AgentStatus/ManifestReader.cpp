#include "AgentStatus/ManifestReader.h"

#include "AgentStatus/AgentRuleError.h"

#include <algorithm>
#include <array>
#include <span>
#include <toml++/toml.h>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 6> manifestKeys{
    "id", "version", "min_engine_version", "updated_at", "aliases", "rules"};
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
    const toml::table& table;
    std::string_view context;

    [[noreturn]] void wrongType(std::string_view key) const {
        throw AgentRuleError(std::string(context) + " " + std::string(key) + " has the wrong type");
    }

    const toml::node* find(std::string_view key) const { return table.get(key); }

    std::optional<std::string> text(std::string_view key) const {
        const toml::node* node = find(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        if (!node->is_string()) {
            wrongType(key);
        }
        return node->as_string()->get();
    }

    std::optional<std::int64_t> integer(std::string_view key) const {
        const toml::node* node = find(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        if (!node->is_integer()) {
            wrongType(key);
        }
        return node->as_integer()->get();
    }

    bool flag(std::string_view key) const {
        const toml::node* node = find(key);
        if (node == nullptr) {
            return false;
        }
        if (!node->is_boolean()) {
            wrongType(key);
        }
        return node->as_boolean()->get();
    }

    const toml::array* array(std::string_view key) const {
        const toml::node* node = find(key);
        if (node == nullptr) {
            return nullptr;
        }
        if (!node->is_array()) {
            wrongType(key);
        }
        return node->as_array();
    }

    std::vector<std::string> texts(std::string_view key) const {
        std::vector<std::string> out;
        if (const toml::array* items = array(key)) {
            for (const toml::node& item : *items) {
                if (!item.is_string()) {
                    wrongType(key);
                }
                out.push_back(item.as_string()->get());
            }
        }
        return out;
    }

    std::vector<const toml::table*> tables(std::string_view key) const {
        std::vector<const toml::table*> out;
        if (const toml::array* items = array(key)) {
            for (const toml::node& item : *items) {
                if (!item.is_table()) {
                    wrongType(key);
                }
                out.push_back(item.as_table());
            }
        }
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

ManifestGate readGate(const Object& object);

std::vector<ManifestGate> readSubGates(const Object& object, std::string_view key) {
    std::vector<ManifestGate> gates;
    for (const toml::table* table : object.tables(key)) {
        Object sub{*table, "gate"};
        rejectUnknownKeys(sub, gateKeys);
        gates.push_back(readGate(sub));
    }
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
    rejectUnknownKeys(object, ruleKeys);
    ManifestRule rule;
    auto id = object.text("id");
    if (!id) {
        throw AgentRuleError("rule has no id");
    }
    rule.id = *id;
    if (auto state = object.text("state")) {
        rule.state = agentStateFromText(*state);
        if (!rule.state) {
            throw AgentRuleError("rule " + rule.id + " has unknown state " + *state);
        }
    }
    rule.priority = object.integer("priority").value_or(0);
    rule.region = object.text("region").value_or("whole_recent");
    rule.visibleEvidence = object.flag("visible_idle") || object.flag("visible_blocker") ||
                           object.flag("visible_working");
    rule.skipStateUpdate = object.flag("skip_state_update");
    rule.gate = readGate(object);
    return rule;
}

} // namespace

Manifest readManifest(std::string_view toml) {
    toml::table root;
    try {
        root = toml::parse(toml);
    } catch (const toml::parse_error& error) {
        throw AgentRuleError("not valid TOML: " + std::string(error.description()));
    }
    Object object{root, "manifest"};
    rejectUnknownKeys(object, manifestKeys);
    Manifest manifest;
    auto id = object.text("id");
    if (!id) {
        throw AgentRuleError("manifest has no id");
    }
    manifest.id = *id;
    manifest.version = object.text("version");
    manifest.minEngineVersion = object.integer("min_engine_version");
    manifest.aliases = object.texts("aliases");
    for (const toml::table* rule : object.tables("rules")) {
        manifest.rules.push_back(readRule(*rule));
    }
    return manifest;
}

} // namespace quorvane
