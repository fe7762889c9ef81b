/*
 * Asks a deck file about each grid size and collects the problems it reports.
 */
#include "App/GridProblems.h"

#include "DeckEngine/Language/DeckFile.h"

namespace quorvane {

std::vector<BridgeState::GridProblem> gridProblems(const DeckFile& file) {
    std::vector<BridgeState::GridProblem> problems;
    for (std::int64_t columns = 1; columns <= DeckLayout::maxSide; ++columns) {
        for (std::int64_t rows = 1; rows <= DeckLayout::maxSide; ++rows) {
            // A grid that fits leaves no entry, and BridgeState::layoutProblem reads a missing
            // entry as no problem.
            if (auto text = file.layoutProblem(DeckLayout::grid(columns, rows))) {
                problems.push_back({columns, rows, std::move(*text)});
            }
        }
    }
    return problems;
}

} // namespace quorvane
