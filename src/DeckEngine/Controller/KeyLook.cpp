/*
 * Computes how one key looks and what it does, from its spec and a scope of values. buildKey
 * settles the look first, then the status, then the colours and label that depend on both, and
 * pairs the drawn key with its binding. applyMark comes afterwards: it files the binding under the
 * key's id and lays a live mark over the finished key. keyReadsStale supplies the `stale` flag
 * that buildKey turns into dimming, so it has to be asked first. Nothing is kept between calls;
 * the bindings map belongs to the caller.
 */
#include "DeckEngine/Controller/KeyLook.h"

#include "DeckEngine/Language/WorkspaceValue.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quorvane {

namespace {

struct StatusColors {
    HexColor accent;
    HexColor background;
};

// No status and noAgent both end in the grey pair after the switch.
StatusColors defaultColors(std::optional<AgentStatus> status) {
    switch (status.value_or(AgentStatus::noAgent)) {
    case AgentStatus::noAgent:
        break;
    case AgentStatus::idle:
        return {HexColor(0x30A46C), HexColor(0x0C2418)};
    case AgentStatus::working:
        return {HexColor(0x3E8EF7), HexColor(0x0C1C33)};
    case AgentStatus::done:
        return {HexColor(0xC8CDD2), HexColor(0x1B1E21)};
    case AgentStatus::error:
        return {HexColor(0xF5A524), HexColor(0x3A2806)};
    case AgentStatus::blocked:
        return {HexColor(0xE5484D), HexColor(0x4A1012)};
    }
    return {HexColor(0x6E6E6E), HexColor(0x121212)};
}

struct MarkLook {
    Mark mark;
    const char* label;
    HexColor accent;
};

// A mark has no background of its own, so a marked key keeps the one it had.
constexpr std::array<MarkLook, 2> markLooks{{
    {Mark::ok, "OK", HexColor(0x30A46C)},
    {Mark::alert, "ALERT", HexColor(0xF5A524)},
}};

// Turns text that rendered empty into no text at all, so a template with an empty result counts as
// absent.
std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> rendered(const std::optional<Template>& tmpl,
                                    const Expression::Scope& scope) {
    if (!tmpl) {
        return std::nullopt;
    }
    return nonEmpty(tmpl->text(scope));
}

bool evaluated(const std::optional<Flag>& flag, const Expression::Scope& scope) {
    return flag && flag->evaluate(scope);
}

std::string capitals(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // toupper is undefined for negative values, which a plain char can hold for bytes outside
        // ASCII; hence the cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

// The root names that the key's look, styles and `where` read.
std::set<std::string> rootsRead(const KeySpec& spec) {
    std::set<std::string> names = spec.lookRoots();
    if (spec.filter) {
        names.merge(spec.filter->roots());
    }
    return names;
}

} // namespace

BuiltKey buildKey(const DeckFile& file, const KeySpec& spec, std::string id,
                  const Expression::Scope& scope, const std::optional<std::string>& plugin,
                  bool stale) {
    Look look = spec.look;
    // Each matching style is laid over the result so far, so of two that set the same field the
    // later wins. The conditions read the scope, not the look built up to then.
    for (const auto& style : spec.style) {
        if (style.when.evaluate(scope).isTruthy()) {
            look = style.look.merged(look);
        }
    }

    // The status is read after the styles, so a style that changes it also changes the colours and
    // label below.
    std::optional<AgentStatus> status;
    if (look.status) {
        status = agentStatusFromDeckName(look.status->text(scope));
    }
    const StatusLook* statusLook = nullptr;
    if (status) {
        if (auto found = file.statuses.find(*status); found != file.statuses.end()) {
            statusLook = &found->second;
        }
    }
    StatusColors defaults = defaultColors(status);

    Key key;
    key.id = std::move(id);
    key.title = look.title ? look.title->text(scope) : std::string();
    // The first source that has a colour wins. A working key whose look and deck status set no
    // background gets 0x0C1C33.
    key.background = look.background                        ? *look.background
                     : statusLook && statusLook->background ? *statusLook->background
                                                            : defaults.background;
    key.accent = look.accent                        ? *look.accent
                 : statusLook && statusLook->accent ? *statusLook->accent
                                                    : defaults.accent;
    // There is no default here: the label colour may stay unset.
    key.labelColor = look.labelColor ? look.labelColor
                     : statusLook    ? statusLook->labelColor
                                     : std::nullopt;
    // A label in the look settles the matter even when it renders empty: the key then has no label
    // and does not fall back to the status's.
    if (look.label) {
        key.label = nonEmpty(look.label->text(scope));
    } else if (statusLook && statusLook->label) {
        key.label = statusLook->label;
    } else if (status && *status != AgentStatus::noAgent) {
        key.label = capitals(deckName(*status));
    }
    key.detail = rendered(look.detail, scope);
    key.corner = rendered(look.corner, scope);
    key.selected = evaluated(look.selected, scope);
    key.pulse = evaluated(look.pulse, scope);
    key.dim = stale || evaluated(look.dim, scope);

    KeyBinding binding;
    binding.press = spec.press.value_or(std::vector<Action>{});
    binding.hold = spec.hold.value_or(std::vector<Action>{});
    binding.down = spec.down.value_or(std::vector<Action>{});
    binding.up = spec.up.value_or(std::vector<Action>{});
    // `agent` and `tool` keep their defaults here. The page builder sets them for repeated
    // workspace keys; a tool still missing at key down becomes the chosen one.
    binding.item = scope.item;
    binding.plugin = plugin;
    return {std::move(key), std::move(binding)};
}

// The binding is recorded with or without a mark, and a second key with the same id replaces the
// first one's.
Key applyMark(Key key, const KeyBinding& binding, std::map<std::string, KeyBinding>& bindings,
              const std::map<std::string, Mark>& marks) {
    bindings.insert_or_assign(key.id, binding);
    if (auto found = marks.find(key.id); found != marks.end()) {
        for (const auto& look : markLooks) {
            if (look.mark == found->second) {
                key.label = look.label;
                key.accent = look.accent;
                // Dropped so that the mark's label does not appear in a colour meant for the label
                // it replaces.
                key.labelColor = std::nullopt;
            }
        }
    }
    return key;
}

bool keyReadsStale(const KeySpec& spec, const std::optional<std::string>& itemTool,
                   const std::set<std::string>& stale,
                   const std::optional<std::string>& workspacesPlugin,
                   const std::set<std::string>& elsewhereTools) {
    if (stale.empty()) {
        return false;
    }
    auto isStale = [&](const std::optional<std::string>& name) {
        return name && stale.contains(*name);
    };
    // A repeated key depends on its item's tool even if its look reads nothing of the item, since
    // the list itself came from there.
    if (spec.repeatOver && isStale(itemTool)) {
        return true;
    }
    for (const auto& root : rootsRead(spec)) {
        if (root == "item") {
            if (isStale(itemTool)) {
                return true;
            }
        } else if (root == "workspaces") {
            if (isStale(workspacesPlugin)) {
                return true;
            }
        } else if (root == "elsewhere") {
            if (std::any_of(elsewhereTools.begin(), elsewhereTools.end(),
                            [&](const std::string& tool) { return stale.contains(tool); })) {
                return true;
            }
        } else if (stale.contains(root)) {
            // Other root names are taken as plugin names: a look that reads "clock" is stale when
            // "clock" is in the set.
            return true;
        }
    }
    return false;
}

// The id is the same on every page. The caller decides `needsAttention`; it changes the label and
// colours, not the action.
BuiltKey backKey(bool needsAttention) {
    Key key;
    key.id = "back";
    key.title = "← Home";
    if (needsAttention) {
        key.label = "NEEDS YOU";
        key.background = HexColor(0x4A1012);
        key.accent = HexColor(0xE5484D);
    } else {
        key.label = "BACK";
        key.background = HexColor(0x1C1C1E);
        key.accent = HexColor(0x3A3A3C);
        key.labelColor = HexColor(0xFFFFFF);
    }
    KeyBinding binding;
    binding.press.push_back(Action{Action::Page{Template::constant("home")}});
    return {std::move(key), std::move(binding)};
}

} // namespace quorvane
