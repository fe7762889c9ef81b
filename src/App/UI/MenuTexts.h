#pragma once

#include "App/BridgeState.h"

#include <chrono>
#include <string>
#include <vector>

namespace quorvane::ui {

// The tool picker's label: "Deck shows <tool line>", "No <names> running" or
// "No terminal tool on".
std::string deckShowsLabel(const BridgeState& state);

// A paired phone's item in "Forget a Phone": "<name> · connected", "<name> · paired <date>"
// or "<name> · paired earlier".
std::string phoneMenuText(const PairedPhone& phone);

// The names as an "or" list of the user's locale ("tmux, herdr, or Rex" in English).
std::string orList(const std::vector<std::string>& names);

// A date as the menus write it: the locale's short date and time.
std::string shortDateTime(std::chrono::system_clock::time_point when);

// How long ago `when` was, in words of the user's locale ("5 minutes ago", "yesterday").
std::string relativeDate(std::chrono::system_clock::time_point when,
                         std::chrono::system_clock::time_point now);

} // namespace quorvane::ui
