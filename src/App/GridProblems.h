#pragma once

#include "App/BridgeState.h"

#include <vector>

namespace quorvane {

struct DeckFile;

// The dock problem of every grid of 1 to DeckLayout::maxSide columns and rows that has one, by
// columns then rows: what the layout picker asks of the deck file that the controller uses.
std::vector<BridgeState::GridProblem> gridProblems(const DeckFile& file);

} // namespace quorvane
