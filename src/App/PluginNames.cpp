/*
 * Builds an id by joining a name's space-separated words.
 */
#include "App/PluginNames.h"

#include "Text/Unicode.h"

namespace quorvane {

std::string pluginIDFromName(std::string_view name) {
    std::string id;
    bool first = true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find(' ', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        std::string_view piece = name.substr(start, end - start);
        // Leading, trailing and doubled spaces give empty pieces, which don't use up the first
        // word's turn.
        if (!piece.empty()) {
            if (first) {
                id += text::lowercased(piece);
                first = false;
            } else {
                // Only the first grapheme changes and the rest keeps its case: "My iTerm" gives
                // "myITerm".
                std::string_view head = text::graphemes(piece).front();
                id += text::uppercased(head);
                id += piece.substr(head.size());
            }
        }
        start = end + 1;
    }
    return id;
}

} // namespace quorvane
