#pragma once

#include "DeckEngine/Controller/KeyBinding.h"
#include "DeckEngine/Controller/Mark.h"
#include "DeckEngine/Language/DeckFile.h"
#include "DeckEngine/Language/Expression.h"
#include "DeckModel/Key.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace quorvane {

// One key as drawn, with what it does.
struct BuiltKey {
    Key key;
    KeyBinding binding;
};

// The key of `spec` (already resolved against the ready-made keys) in `scope`: its styles laid
// over its look in order, colours and label from the look, then the deck's look of the key's
// status, then the status's defaults; dimmed when `stale`. The binding carries the key's
// action lists, the scope's item and `plugin`.
BuiltKey buildKey(const DeckFile& file, const KeySpec& spec, std::string id,
                  const Expression::Scope& scope, const std::optional<std::string>& plugin,
                  bool stale);

// Records `binding` under the key's id and returns the key with the live mark of that id
// drawn over its label and accent.
Key applyMark(Key key, const KeyBinding& binding, std::map<std::string, KeyBinding>& bindings,
              const std::map<std::string, Mark>& marks);

// Whether the key reads a stale plugin: through its item's tool, or through a root name that
// its look, styles or `where` read ("item" is the item's tool, "workspaces" the chosen tool,
// "elsewhere" every tool of that list).
bool keyReadsStale(const KeySpec& spec, const std::optional<std::string>& itemTool,
                   const std::set<std::string>& stale,
                   const std::optional<std::string>& workspacesPlugin,
                   const std::set<std::string>& elsewhereTools);

// The Back key: "BACK", or "NEEDS YOU" while a workspace shown elsewhere is blocked. Pressed,
// it shows "home".
BuiltKey backKey(bool needsAttention);

} // namespace quorvane
