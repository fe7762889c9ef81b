#pragma once

#include "DeckEngine/Language/Flag.h"
#include "DeckEngine/Language/Template.h"
#include "DeckModel/HexColor.h"

#include <optional>
#include <set>
#include <string>

namespace quorvane {

// What a key shows; every field may be absent.
struct Look {
    std::optional<Template> title;
    std::optional<Template> label;
    std::optional<Template> detail;
    std::optional<Template> corner;
    // Names an agent status; the key then takes that status's look.
    std::optional<Template> status;
    std::optional<HexColor> accent;
    std::optional<HexColor> background;
    std::optional<HexColor> labelColor;
    std::optional<Flag> selected;
    std::optional<Flag> pulse;
    std::optional<Flag> dim;

    // The root names its templates read, and its flags written as templates; colours and
    // fixed flags read nothing.
    std::set<std::string> roots() const;

    // Field by field, this look's value where present, else the base's.
    Look merged(const Look& base) const;

    bool operator==(const Look&) const = default;
};

} // namespace quorvane
