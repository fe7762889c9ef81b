#pragma once

#include "DeckEngine/Language/Expression.h"
#include "DeckEngine/Language/Template.h"

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// What a key press or a trigger does.
struct Action {
    // Shows the page of the rendered name.
    struct Page {
        Template name;
        bool operator==(const Page&) const = default;
    };
    // Opens the rendered text.
    struct Open {
        Template target;
        bool operator==(const Open&) const = default;
    };
    // Opens a new workspace, in the rendered folder when there is one.
    struct New {
        std::optional<Template> folder;
        bool operator==(const New&) const = default;
    };
    // Runs the rendered executable with the rendered arguments.
    struct Run {
        static constexpr double defaultTimeout = 60;
        std::vector<Template> command;
        double timeout = defaultTimeout;
        bool operator==(const Run&) const = default;
    };
    // Calls an action of a plugin.
    struct Plugin {
        std::string plugin;
        std::string action;
        std::optional<Template> argument;
        bool operator==(const Plugin&) const = default;
    };
    // Runs `then` when the condition is truthy, else `otherwise`.
    struct Conditional {
        Expression condition;
        std::vector<Action> then;
        std::vector<Action> otherwise;
        bool operator==(const Conditional&) const;
    };
    // Brings the window of the key's repeated item to the front.
    struct Focus {
        bool operator==(const Focus&) const = default;
    };
    // Marks the key with an OK.
    struct Ok {
        bool operator==(const Ok&) const = default;
    };
    // Marks the key with an alert.
    struct Alert {
        bool operator==(const Alert&) const = default;
    };

    std::variant<Page, Open, New, Run, Plugin, Conditional, Focus, Ok, Alert> value;

    // The root names it reads: its templates' roots (a plugin's own name is no read), a
    // conditional's condition with both lists, and "item" for focus.
    std::set<std::string> roots() const;

    bool operator==(const Action&) const = default;
};

inline bool Action::Conditional::operator==(const Conditional& other) const {
    return condition == other.condition && then == other.then && otherwise == other.otherwise;
}

} // namespace quorvane
