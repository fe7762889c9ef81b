#pragma once

#include "DeckEngine/Controller/KeyBinding.h"
#include "DeckEngine/Controller/Mark.h"
#include "DeckEngine/Language/DeckFile.h"
#include "DeckModel/Deck.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane {

// Turns one page of a deck file into the deck a phone draws, with the binding of every key:
// repeated keys expanded with stable ids, the grid filled with page keys, empty keys, Back and
// the dock, what does not fit, the grid turned sideways, and "NEEDS YOU" on Back.
struct PageRenderer {
    struct Request {
        std::string page;
        // The scope root of the values; the renderer adds the item of a repeated key.
        Value root;
        std::optional<std::string> workspacesPlugin;
        std::set<std::string> stale;
        // The live marks, by key id.
        std::map<std::string, Mark> marks;
        // Replaces the file's layout (a layout the settings window previews) when set.
        std::optional<DeckLayout> layout;
    };

    struct Result {
        Deck deck;
        // Every key built, also those that did not fit.
        std::map<std::string, KeyBinding> bindings;
    };

    // One element of a repeated key's list and the tool it belongs to.
    struct Item {
        Value element;
        std::optional<std::string> tool;
    };

    // A workspace item of a page: "<tool>/<id>" and whether it is blocked.
    struct Attention {
        std::string identity;
        bool blocked = false;
    };

    static Result render(const DeckFile& file, const Request& request);

    // The items `spec` (resolved) shows, in list order, after `where`.
    static std::vector<Item> repeatItems(const DeckFile& file, const KeySpec& spec,
                                         const Value& root,
                                         const std::optional<std::string>& workspacesPlugin);

    // The plugin that a repeat expression reads: the chosen tool for "workspaces…", none for
    // "elsewhere…" and for what is not a path, else the path's first name.
    static std::optional<std::string>
    repeatSource(const Expression& repeat, const std::optional<std::string>& workspacesPlugin);

    // The workspace items of a page's keys that repeat over a "…workspaces" list or
    // "elsewhere".
    static std::vector<Attention>
    attentionItems(const DeckFile& file, const std::string& page, const Value& root,
                   const std::optional<std::string>& workspacesPlugin);

    // Whether the binding's item has the status "blocked" or "error".
    static bool bindingNeedsAttention(const KeyBinding& binding);
};

} // namespace quorvane
