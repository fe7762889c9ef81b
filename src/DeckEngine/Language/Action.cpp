/*
 * Collects the root names an action reads by visiting its variant and joining the roots of the
 * templates and conditions inside. A conditional calls roots() again on its nested actions, so any
 * depth is covered, and a name read twice appears once.
 */
#include "DeckEngine/Language/Action.h"

namespace quorvane {

std::set<std::string> Action::roots() const {
    return std::visit(
        [](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            // Stays empty for Ok and Alert, and for New or Plugin without their optional template.
            std::set<std::string> roots;
            if constexpr (std::is_same_v<T, Page>) {
                roots = payload.name.roots();
            } else if constexpr (std::is_same_v<T, Open>) {
                roots = payload.target.roots();
            } else if constexpr (std::is_same_v<T, New>) {
                if (payload.folder) {
                    roots = payload.folder->roots();
                }
            } else if constexpr (std::is_same_v<T, Run>) {
                for (const auto& word : payload.command) {
                    roots.merge(word.roots());
                }
            } else if constexpr (std::is_same_v<T, Plugin>) {
                if (payload.argument) {
                    roots = payload.argument->roots();
                }
            } else if constexpr (std::is_same_v<T, Conditional>) {
                roots = payload.condition.roots();
                // Both lists count, since which one runs depends on the condition's value at that
                // time.
                for (const auto* list : {&payload.then, &payload.otherwise}) {
                    for (const auto& action : *list) {
                        roots.merge(action.roots());
                    }
                }
            } else if constexpr (std::is_same_v<T, Focus>) {
                roots.insert("item");
            }
            return roots;
        },
        value);
}

} // namespace quorvane
