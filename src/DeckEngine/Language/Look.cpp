/*
 * Gathers the root names that a look reads and lays one look over another. Both methods spell out
 * the fields by hand, so a new field must be added to merged, which starts from an empty look and
 * would otherwise drop it, and to roots if it can hold a template.
 */
#include "DeckEngine/Language/Look.h"

namespace quorvane {

namespace {

void addRoots(std::set<std::string>& roots, const std::optional<Template>& tmpl) {
    if (tmpl) {
        roots.merge(tmpl->roots());
    }
}

void addRoots(std::set<std::string>& roots, const std::optional<Flag>& flag) {
    if (flag) {
        if (const auto* tmpl = std::get_if<Template>(&flag->value)) {
            roots.merge(tmpl->roots());
        }
    }
}

} // namespace

std::set<std::string> Look::roots() const {
    std::set<std::string> roots;
    for (const auto* tmpl : {&title, &label, &detail, &corner, &status}) {
        addRoots(roots, *tmpl);
    }
    for (const auto* flag : {&selected, &pulse, &dim}) {
        addRoots(roots, *flag);
    }
    return roots;
}

Look Look::merged(const Look& base) const {
    Look result;
    result.title = title ? title : base.title;
    result.label = label ? label : base.label;
    result.detail = detail ? detail : base.detail;
    result.corner = corner ? corner : base.corner;
    result.status = status ? status : base.status;
    result.accent = accent ? accent : base.accent;
    result.background = background ? background : base.background;
    result.labelColor = labelColor ? labelColor : base.labelColor;
    // A flag that is present wins even when it is false, so a constant false overrides the base's
    // true.
    result.selected = selected ? selected : base.selected;
    result.pulse = pulse ? pulse : base.pulse;
    result.dim = dim ? dim : base.dim;
    return result;
}

} // namespace quorvane
