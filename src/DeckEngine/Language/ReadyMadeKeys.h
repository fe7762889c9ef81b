#pragma once

#include "DeckEngine/Language/KeySpec.h"

#include <map>
#include <string>
#include <vector>

namespace quorvane {

// One ready-made key that loaded: the key as its file decodes it, and where that file is.
struct ReadyMadeKey {
    KeySpec spec;
    std::string file;

    bool operator==(const ReadyMadeKey&) const = default;
};

// The ready-made keys that were looked for, by key name.
struct ReadyMadeKeys {
    // Every key that loaded.
    ReadyMadeKeyMap keys;
    // The problems of each key file that exists but did not load.
    std::map<std::string, std::vector<std::string>> problems;
    // The file of each key that a later source replaced.
    std::map<std::string, std::string> replaced;

    bool operator==(const ReadyMadeKeys&) const = default;
};

} // namespace quorvane
