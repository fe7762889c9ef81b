/*
 * Turns the embedded key files into a map of bytes by file name and loads them through
 * addReadyMadeKeys, the loader that ConfigFolder also uses for the key files on disk.
 */
#include "DeckEngine/Folder/BundledKeys.h"

#include "DeckEngine/Folder/ReadyMadeKeysLoading.h"

namespace quorvane {

ReadyMadeKeys readyMadeKeysFrom(const std::vector<EmbeddedFile>& files, std::string_view folder) {
    KeyFileBytes bytes;
    for (const auto& file : files) {
        bytes.emplace(std::string(file.name), std::string(file.content));
    }
    ReadyMadeKeys loaded;
    addReadyMadeKeys(loaded, std::filesystem::path(folder), bytes, "");
    return loaded;
}

const ReadyMadeKeys& bundledReadyMadeKeys() {
    static const ReadyMadeKeys keys = readyMadeKeysFrom(bundledKeyFiles(), "Keys");
    return keys;
}

} // namespace quorvane
