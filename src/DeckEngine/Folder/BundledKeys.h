#pragma once

#include "DeckEngine/Language/ReadyMadeKeys.h"
#include "Platform/EmbeddedFile.h"

#include <string_view>
#include <vector>

namespace quorvane {

// The ready-made key files compiled into the program (src/DeckEngine/Keys/*.json5).
const std::vector<EmbeddedFile>& bundledKeyFiles();

// Ready-made keys from key files, each named after its file without the ".json5"; `folder`
// prefixes each key's file location. A file that does not decode is recorded in `problems`,
// each problem behind the file's location.
ReadyMadeKeys readyMadeKeysFrom(const std::vector<EmbeddedFile>& files, std::string_view folder);

// The keys shipped with the program, loaded on first use and kept; never the user's own.
const ReadyMadeKeys& bundledReadyMadeKeys();

} // namespace quorvane
