/*
 * Merges a key with the ready-made key it builds on, and finds out which roots a key reads. The
 * readsItem overloads descend from looks, flags and actions to the root sets of single templates
 * and expressions. lookRoots and readsItem see just the fields of the key itself, so a key with
 * `use` must go through resolved first if the base's fields are to count.
 */
#include "DeckEngine/Language/KeySpec.h"

#include "DeckEngine/Language/ReadyMadeKeys.h"

namespace quorvane {

namespace {

bool readsItem(const Expression& expression) {
    return expression.roots().contains("item");
}

bool readsItem(const Template& tmpl) {
    return tmpl.roots().contains("item");
}

bool readsItem(const Flag& flag) {
    const auto* tmpl = std::get_if<Template>(&flag.value);
    return tmpl != nullptr && readsItem(*tmpl);
}

// An absent value reads nothing.
template <class T> bool readsItem(const std::optional<T>& value) {
    return value && readsItem(*value);
}

// The three colours are left out because a HexColor holds no template.
bool readsItem(const Look& look) {
    return readsItem(look.title) || readsItem(look.label) || readsItem(look.detail) ||
           readsItem(look.corner) || readsItem(look.status) || readsItem(look.selected) ||
           readsItem(look.pulse) || readsItem(look.dim);
}

// Declared ahead because the overloads for one action and for a list call each other: a
// conditional action contains further actions.
bool readsItem(const std::vector<Action>& actions);

bool readsItem(const Action& action) {
    return std::visit(
        [](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Action::Page>) {
                return readsItem(payload.name);
            } else if constexpr (std::is_same_v<T, Action::Open>) {
                return readsItem(payload.target);
            } else if constexpr (std::is_same_v<T, Action::New>) {
                return readsItem(payload.folder);
            } else if constexpr (std::is_same_v<T, Action::Run>) {
                for (const auto& part : payload.command) {
                    if (readsItem(part)) {
                        return true;
                    }
                }
                return false;
            } else if constexpr (std::is_same_v<T, Action::Plugin>) {
                return readsItem(payload.argument);
            } else if constexpr (std::is_same_v<T, Action::Conditional>) {
                return readsItem(payload.condition) || readsItem(payload.then) ||
                       readsItem(payload.otherwise);
            } else {
                // An action kind without a branch above counts as not reading the item, so a new
                // kind that carries a template needs its own branch.
                return false;
            }
        },
        action.value);
}

bool readsItem(const std::vector<Action>& actions) {
    for (const auto& action : actions) {
        if (readsItem(action)) {
            return true;
        }
    }
    return false;
}

} // namespace

KeySpec KeySpec::resolved(const ReadyMadeKeyMap& readyMade) const {
    if (!use) {
        return *this;
    }
    auto found = readyMade.find(*use);
    if (found == readyMade.end()) {
        // The unknown name stays in `use`, whereas a merged key has none, so a caller can tell the
        // two apart.
        return *this;
    }
    const KeySpec& base = found->second.spec;
    KeySpec merged;
    merged.repeatOver = repeatOver ? repeatOver : base.repeatOver;
    merged.filter = filter ? filter : base.filter;
    merged.look = look.merged(base.look);
    // Styles add up where the other fields replace: base styles [A] and own styles [B] give [A,
    // B].
    merged.style = base.style;
    merged.style.insert(merged.style.end(), style.begin(), style.end());
    // Tests presence, not content: an own empty list beats the base's list, which lets a key
    // switch off an inherited action.
    merged.press = press ? press : base.press;
    merged.hold = hold ? hold : base.hold;
    merged.down = down ? down : base.down;
    merged.up = up ? up : base.up;
    return merged;
}

// The repeat path, the filter and the actions are not included.
std::set<std::string> KeySpec::lookRoots() const {
    std::set<std::string> roots = look.roots();
    for (const auto& one : style) {
        roots.merge(one.when.roots());
        roots.merge(one.look.roots());
    }
    return roots;
}

bool KeySpec::readsItem() const {
    // Qualified because the member function of the same name hides the free overloads.
    if (quorvane::readsItem(look)) {
        return true;
    }
    for (const auto& one : style) {
        if (quorvane::readsItem(one.when) || quorvane::readsItem(one.look)) {
            return true;
        }
    }
    // Points at the optionals to avoid copying the lists, hence the two dereferences below.
    for (const auto* list : {&press, &hold, &down, &up}) {
        if (*list && quorvane::readsItem(**list)) {
            return true;
        }
    }
    return false;
}

} // namespace quorvane
