#pragma once

#include "DeckModel/Key.h"

#include <string>

namespace quorvane::testing {

// A key with only its required fields set, all flags false.
inline Key plainKey(std::string id, std::string title = "Title",
                    HexColor background = HexColor(0x1C1C1E),
                    HexColor accent = HexColor(0xFF9F0A)) {
    Key key;
    key.id = std::move(id);
    key.title = std::move(title);
    key.background = background;
    key.accent = accent;
    return key;
}

} // namespace quorvane::testing
