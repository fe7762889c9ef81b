#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quorvane {

// Why an atomic write failed: the step and the system's error number, with one sentence.
class AtomicWriteError : public std::runtime_error {
public:
    enum class Step { create, write, rename };
    AtomicWriteError(Step step, int code, const std::string& sentence)
        : std::runtime_error(sentence), step_(step), code_(code) {}
    Step step() const { return step_; }
    int code() const { return code_; }
    // The system's text for the error number alone; the sentence names the file already.
    std::string reason() const;

private:
    Step step_;
    int code_;
};

// What follows "Can't write <file>: " in a log line: an AtomicWriteError's reason alone, any
// other error's sentence.
std::string writeFailure(const std::exception& error);

// Replaces `target` with `bytes`: a temporary file beside it (a dot, the target's name, a dot
// and a fresh UUID) is created exclusively with `mode`, written, flushed to disk, and moved onto
// the target by one rename, after which the folder is flushed too, so that a completed save
// lasts through a power loss. On failure the temporary file is removed and the target is
// untouched.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// Renames a file that could not be read to "<file>.unreadable" (or "-2", "-3" … when that is
// taken), so that the next save does not replace what the user may still want to mend. The
// new path, or none when the file could not be moved.
std::optional<std::filesystem::path> moveUnreadableAside(const std::filesystem::path& file);

// Removes the temporary files that writeFileAtomically left beside `target` when the process
// was killed during a save (regular files named as it names them); the number removed. A
// store calls it when it loads.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& target);

// The temporary file's path that writeFileAtomically would use for `target` with `uuid`.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& target,
                                          const std::string& uuid);

} // namespace quorvane
