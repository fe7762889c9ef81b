/*
 * Writes a value as JSON text to one file, with the member "about" added to a copy. An update
 * passes two early exits, for an unchanged value and for one that comes too soon, then creates the
 * folder and writes the file.
 */
#include "DeckEngine/Language/VariablesFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <stdexcept>
#include <system_error>

namespace quorvane {

namespace {

const Log& deckLog() {
    static const Log log("deck");
    return log;
}

} // namespace

void VariablesFile::update(const Value& value, Clock::time_point now) {
    if (written_ && *written_ == value) {
        return;
    }
    // A clock set back (now before the last write) does not hold writes off until it catches up.
    if (now >= writtenAt_ && now < writtenAt_ + std::chrono::seconds(1)) {
        // A value dropped here is not queued: it reaches the file only if a later call brings it.
        return;
    }
    try {
        Value shown = value;
        shown.setMember("about", std::string(about));
        std::error_code error;
        if (file_.has_parent_path()) {
            std::filesystem::create_directories(file_.parent_path(), error);
        }
        if (error) {
            throw std::runtime_error("Can't create the folder " + file_.parent_path().string() +
                                     ": " + error.message() + ".");
        }
        std::string text = shown.jsonText(true);
        text += '\n';
        writeFileAtomically(file_, text, 0600);
    } catch (const std::exception& error) {
        deckLog().error("Can't write %{public}s: %{public}s", file_.string(), writeFailure(error));
        return;
    }
    // Reached only after a successful write, so after a failure the next update isn't held off.
    // Storing value, not shown, keeps "about" out of the comparison above.
    written_ = value;
    writtenAt_ = now;
}

} // namespace quorvane
