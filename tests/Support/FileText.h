#pragma once

// What a test reads back from a file.
#include "Platform/FileBytes.h"

#include <filesystem>
#include <string>

namespace quorvane::testing {

// The bytes of the file, or the empty text when it is missing or can't be read (readFileBytes
// tells the two apart).
inline std::string fileText(const std::filesystem::path& file) {
    return readFileBytes(file).value_or("");
}

} // namespace quorvane::testing
