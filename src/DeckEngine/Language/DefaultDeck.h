#pragma once

#include "DeckEngine/Language/DeckFile.h"
#include "DeckEngine/Language/ReadyMadeKeys.h"

#include <string_view>

namespace quorvane {

// The deck the system has before the deck folder is read, in place of a missing deck.json,
// and as the first content of a new deck folder: 18 commented lines of JSON5 (910 bytes).
std::string_view defaultDeckText();

// The default deck parsed with the ready-made keys shipped with the application. The text
// parses in every correct build; if it does not, the program stops with the deck's problems.
DeckFile standardDeck(const ReadyMadeKeys& shipped);

} // namespace quorvane
