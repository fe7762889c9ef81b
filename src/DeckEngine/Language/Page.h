#pragma once

#include "DeckEngine/Language/KeySpec.h"

#include <optional>
#include <vector>

namespace quorvane {

// One page of keys.
struct Page {
    std::vector<KeySpec> keys;
    // The key for the cells of a fixed grid that the page's keys leave over.
    std::optional<KeySpec> empty;
    // Whether the page carries a Back key.
    bool back = false;
    // Seconds after the last press after which a phone on this page goes back home.
    std::optional<double> returnHome;
    // True when the file wrote the page as a bare list of keys; not compared.
    bool listed = true;

    Page() = default;
    Page(std::vector<KeySpec> keys, std::optional<KeySpec> empty = std::nullopt, bool back = false,
         std::optional<double> returnHome = std::nullopt)
        : keys(std::move(keys)), empty(std::move(empty)), back(back), returnHome(returnHome) {}

    bool operator==(const Page& other) const {
        return keys == other.keys && empty == other.empty && back == other.back &&
               returnHome == other.returnHome;
    }
};

} // namespace quorvane
