/*
 * Reads a deck from text and answers questions about the finished model. decode only builds the
 * model, while parse also attaches the ready-made keys and runs the checks, which call back into
 * layoutProblem.
 */
#include "DeckEngine/Language/DeckFile.h"

#include "DeckEngine/Language/DeckChecks.h"
#include "DeckEngine/Language/DeckDecoding.h"

#include <algorithm>

namespace quorvane {

DeckFile DeckFile::decode(std::string_view text) {
    return decodeJson5Document(text, decodeDeckFile);
}

DeckFile DeckFile::parse(std::string_view text, const ReadyMadeKeys& keys) {
    DeckFile deck = decode(text);
    // This must come before checkDeck, which resolves each `use` against this map; with an empty
    // map, every such key would be reported as unknown.
    deck.readyMade = keys.keys;
    auto problems = checkDeck(deck, keys.problems);
    if (!problems.empty()) {
        throw DeckFileError(std::move(problems));
    }
    return deck;
}

bool DeckFile::usesElsewhere() const {
    for (const auto& [name, page] : pages) {
        for (const auto& key : page.keys) {
            // Keys are resolved first because the repeat may come from the ready-made key. The
            // dock and a page's empty key aren't searched, as checkKeySpec lets neither repeat.
            auto merged = key.resolved(readyMade);
            if (!merged.repeatOver) {
                continue;
            }
            const auto* path = std::get_if<Expression::Path>(&merged.repeatOver->node());
            if (path != nullptr && path->names.size() == 1 && path->names.front() == "elsewhere") {
                return true;
            }
        }
    }
    return false;
}

// The candidate needn't be the deck's own layout, so a new one can be tried before it is set.
std::optional<std::string> DeckFile::layoutProblem(const DeckLayout& candidate) const {
    auto grid = candidate.grid();
    if (!grid) {
        return std::nullopt;
    }
    auto count = static_cast<std::int64_t>(dock.size());
    auto columns = std::to_string(grid->columns);
    auto rows = std::to_string(grid->rows);
    // At least one cell must stay free for page keys: a 3 by 2 grid takes a dock of 5, not 6.
    if (count >= grid->columns * grid->rows) {
        return "dock: " + std::to_string(count) + " keys leave no room for pages in a " + columns +
               " \u00D7 " + rows + " grid";
    }
    bool hasBack = std::any_of(pages.begin(), pages.end(),
                               [](const auto& entry) { return entry.second.back; });
    // One page with Back is enough to bind the whole deck, since the dock shows on every page.
    // With 3 columns the dock may then hold 2 keys, leaving one cell of the last row for Back.
    if (hasBack && (grid->rows < 2 || count >= grid->columns)) {
        return "dock: a page with Back keeps the last row for Back and the dock, so the grid "
               "needs 2 rows and the dock at most " +
               std::to_string(grid->columns - 1) + " keys";
    }
    return std::nullopt;
}

} // namespace quorvane
