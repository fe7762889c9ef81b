#pragma once

#include "Platform/AtomicFile.h"

#include <filesystem>
#include <string_view>

namespace quorvane {

// Replaces `file` with exactly `bytes`, so that a reader sees the old file or the new one and
// never a part: a temporary file beside it (a dot, the file's name, a dot and a fresh UUID) is
// created exclusively with mode 0600, written, and renamed onto the target. Throws
// AtomicWriteError with a sentence that names the file, its folder and the system's reason;
// nothing is left behind on failure.
void writeAtomically(std::string_view bytes, const std::filesystem::path& file);

} // namespace quorvane
