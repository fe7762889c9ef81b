/*
 * Passes the write to writeFileAtomically with a mode that gives access to the owner alone, and
 * rewords a failure for the user while keeping its step and error code for callers.
 */
#include "DeckEngine/Language/AtomicWrite.h"

#include <cerrno>
#include <cstring>

namespace quorvane {

void writeAtomically(std::string_view bytes, const std::filesystem::path& file) {
    try {
        writeFileAtomically(file, bytes, 0600);
    } catch (const AtomicWriteError& error) {
        std::string name = "\"" + file.filename().string() + "\"";
        std::string folder = "\"" + file.parent_path().filename().string() + "\"";
        int code = error.code();
        bool refused = code == EACCES || code == EPERM || code == EROFS;
        // Only a refusal while creating gets the permission sentence; the same code at another
        // step gets the general one with the system's text.
        std::string sentence = error.step() == AtomicWriteError::Step::create && refused
                                   ? "You don't have permission to save the file " + name +
                                         " in the folder " + folder + "."
                                   : "The file " + name + " couldn't be saved in the folder " +
                                         folder + ": " + std::strerror(code) + ".";
        throw AtomicWriteError(error.step(), code, sentence);
    }
}

} // namespace quorvane
