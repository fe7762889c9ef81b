/*
 * Implements workspace equality, comparing the plain fields before the texts, which need Unicode
 * comparison.
 */
#include "Workspaces/Workspace.h"

#include "Text/Unicode.h"

namespace quorvane {

namespace {

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // An absent text equals another absent one but not an empty one; b is read only when both are
    // present.
    return a.has_value() == b.has_value() && (!a || text::canonicallyEqual(*a, *b));
}

} // namespace

bool Workspace::operator==(const Workspace& other) const {
    return status == other.status && selected == other.selected && stale == other.stale &&
           text::canonicallyEqual(id, other.id) && text::canonicallyEqual(title, other.title) &&
           sameText(name, other.name) && sameText(topic, other.topic) && sameText(app, other.app) &&
           sameText(folder, other.folder);
}

} // namespace quorvane
