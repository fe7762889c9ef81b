#pragma once

#include "DeckEngine/Language/ReadyMadeKeys.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The key of one ready-made key file. Throws DeckFileError with its problems; a key that uses
// another doesn't load.
KeySpec readyMadeKey(std::string_view json);

// The key files of one folder: file name (with its extension) to its bytes, or none when it
// can't be read.
using KeyFileBytes = std::map<std::string, std::optional<std::string>>;

// The entries of `folder` whose extension is exactly ".json5", hidden ones too, with their
// bytes; empty when the folder can't be listed.
KeyFileBytes readKeyFiles(const std::filesystem::path& folder);

// Merges the key files of `folder` into `keys` in ascending order of file name, each named
// `prefix` and its file name without the extension. A key that loads replaces its namesake; a
// file that doesn't load records its problems behind its path and leaves the namesake serving.
void addReadyMadeKeys(ReadyMadeKeys& keys, const std::filesystem::path& folder,
                      const KeyFileBytes& files, std::string_view prefix);

// The same, reading the folder first.
void addReadyMadeKeys(ReadyMadeKeys& keys, const std::filesystem::path& folder,
                      std::string_view prefix);

} // namespace quorvane
