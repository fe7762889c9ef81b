#include "DeckEngine/Folder/ReadyMadeKeysLoading.h"

#include "DeckEngine/Language/DeckDecoding.h"
#include "Platform/FileBytes.h"
#include "Platform/Paths.h"

namespace quorvane {

namespace {

constexpr std::string_view keyExtension = ".json5";

} // namespace

KeySpec readyMadeKey(std::string_view json) {
    KeySpec spec = decodeReadyMadeKey(json);
    if (spec.use) {
        throw DeckFileError({"use: a ready-made key can't use another"});
    }
    return spec;
}

KeyFileBytes readKeyFiles(const std::filesystem::path& folder) {
    KeyFileBytes files;
    for (const auto& name : listFolder(folder)) {
        if (std::filesystem::path(name).extension() == keyExtension) {
            files.emplace(name, readFileBytes(folder / name));
        }
    }
    return files;
}

void addReadyMadeKeys(ReadyMadeKeys& keys, const std::filesystem::path& folder,
                      const KeyFileBytes& files, std::string_view prefix) {
    for (const auto& [fileName, bytes] : files) {
        std::filesystem::path file = folder / fileName;
        if (file.extension() != keyExtension) {
            continue;
        }
        std::string name = std::string(prefix) + file.stem().string();
        std::vector<std::string> problems;
        if (!bytes) {
            problems = {"can't be read"};
        } else {
            try {
                KeySpec spec = readyMadeKey(*bytes);
                if (auto earlier = keys.keys.find(name); earlier != keys.keys.end()) {
                    keys.replaced.insert_or_assign(name, earlier->second.file);
                }
                keys.keys.insert_or_assign(name, ReadyMadeKey{std::move(spec), file.string()});
                keys.problems.erase(name);
                continue;
            } catch (const DeckFileError& error) {
                problems = error.problems();
            }
        }
        std::string location = paths::tildePath(file) + ": ";
        for (auto& problem : problems) {
            problem.insert(0, location);
        }
        if (keys.keys.contains(name) && !problems.empty()) {
            problems.back() += "; the key it replaces is used until it loads";
        }
        keys.problems.insert_or_assign(name, std::move(problems));
    }
}

void addReadyMadeKeys(ReadyMadeKeys& keys, const std::filesystem::path& folder,
                      std::string_view prefix) {
    addReadyMadeKeys(keys, folder, readKeyFiles(folder), prefix);
}

} // namespace quorvane
