#include "DeckEngine/Folder/BundledKeys.h"

#include "DeckEngine/Language/DeckDecoding.h"

namespace quorvane {

namespace {

constexpr std::string_view keyExtension = ".json5";

} // namespace

ReadyMadeKeys readyMadeKeysFrom(const std::vector<EmbeddedFile>& files, std::string_view folder) {
    ReadyMadeKeys loaded;
    for (const auto& file : files) {
        if (!file.name.ends_with(keyExtension)) {
            continue;
        }
        std::string name(file.name.substr(0, file.name.size() - keyExtension.size()));
        try {
            KeySpec spec = decodeReadyMadeKey(file.content);
            loaded.keys[name] =
                ReadyMadeKey{std::move(spec), std::string(folder) + "/" + std::string(file.name)};
        } catch (const DeckFileError& error) {
            loaded.problems[name] = error.problems();
        }
    }
    return loaded;
}

const ReadyMadeKeys& bundledReadyMadeKeys() {
    static const ReadyMadeKeys keys = readyMadeKeysFrom(bundledKeyFiles(), "Keys");
    return keys;
}

} // namespace quorvane
