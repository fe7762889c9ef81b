#include "DeckEngine/Folder/ConfigFolder.h"

#include "DeckEngine/Folder/BundledKeys.h"
#include "DeckEngine/Language/DefaultDeck.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileBytes.h"
#include "Platform/Log.h"
#include "Process/ExecutableLookup.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace quorvane {

namespace fs = std::filesystem;

struct ConfigFolder::Snapshot {
    enum class Deck { absent, unreadable, bytes };

    struct Plugin {
        // None when plugin.json5 is missing or can't be read.
        std::optional<std::string> manifest;
        std::string revision;
        KeyFileBytes keys;
        bool operator==(const Plugin&) const = default;
    };

    Deck deck = Deck::absent;
    std::string deckBytes;
    KeyFileBytes keys;
    std::map<std::string, Plugin> plugins;

    bool operator==(const Snapshot&) const = default;
};

namespace {

const Log log("deck");

constexpr mode_t deckFileMode = 0644;

const DeckFile& standard() {
    static const DeckFile deck = standardDeck(bundledReadyMadeKeys());
    return deck;
}

bool isFolder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string timeText(const struct timespec& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(time.tv_sec),
                  static_cast<long>(time.tv_nsec));
    return text;
}

// The run words of a plugin.json5, or none when it doesn't decode.
std::optional<std::vector<std::string>> runWords(const fs::path& pluginFolder,
                                                 const std::string& bytes) {
    try {
        return PluginManifest::fromFolder(pluginFolder, bytes).run;
    } catch (const DeckFileError&) {
        return std::nullopt;
    }
}

} // namespace

ConfigFolder::ConfigFolder(fs::path folder, std::optional<fs::path> savedDeck)
    : folder_(std::move(folder)), savedDeck_(std::move(savedDeck)) {}

void ConfigFolder::createIfMissing() const {
    struct stat info {};
    if (::lstat(deckFile().c_str(), &info) == 0) {
        return;
    }
    fs::create_directories(folder_);
    writeFileAtomically(deckFile(), defaultDeckText(), deckFileMode);
}

std::string ConfigFolder::revisionText(const fs::path& pluginFolder,
                                       const std::vector<std::string>& run) {
    std::string revision;
    for (const auto& word : run) {
        if (word.starts_with("-")) {
            continue;
        }
        std::string expanded = expandTilde(word);
        fs::path path = expanded.starts_with("/") ? fs::path(expanded) : pluginFolder / expanded;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (!revision.empty()) {
            revision += '\n';
        }
        revision += word + " " + std::to_string(info.st_size) + " " + timeText(info.st_mtim);
    }
    return revision;
}

ConfigFolder::Snapshot ConfigFolder::snapshot() {
    Snapshot snapshot;
    struct stat info {};
    if (::stat(deckFile().c_str(), &info) == 0) {
        if (auto bytes = readFileBytes(deckFile())) {
            snapshot.deck = Snapshot::Deck::bytes;
            snapshot.deckBytes = std::move(*bytes);
        } else {
            snapshot.deck = Snapshot::Deck::unreadable;
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        snapshot.deck = Snapshot::Deck::unreadable;
    }
    snapshot.keys = readKeyFiles(keysFolder());

    decltype(runs_) runs;
    for (const auto& name : listFolder(pluginsFolder())) {
        fs::path pluginFolder = pluginsFolder() / name;
        if (name.starts_with(".") || !isFolder(pluginFolder)) {
            continue;
        }
        Snapshot::Plugin plugin;
        plugin.manifest = readFileBytes(pluginFolder / "plugin.json5");
        if (plugin.manifest) {
            auto known = runs_.find(name);
            std::optional<std::vector<std::string>> run;
            if (known != runs_.end() && known->second.first == *plugin.manifest) {
                run = known->second.second;
            } else {
                run = runWords(pluginFolder, *plugin.manifest);
            }
            if (run) {
                plugin.revision = revisionText(pluginFolder, *run);
            }
            runs.emplace(name, std::make_pair(*plugin.manifest, std::move(run)));
        }
        plugin.keys = readKeyFiles(pluginFolder / "keys");
        snapshot.plugins.emplace(name, std::move(plugin));
    }
    runs_ = std::move(runs);
    return snapshot;
}

void ConfigFolder::keep(const std::string& data) {
    if (!savedDeck_ || saved_ == data) {
        return;
    }
    try {
        fs::create_directories(savedDeck_->parent_path());
        writeFileAtomically(*savedDeck_, data, deckFileMode);
        saved_ = data;
    } catch (const std::exception& error) {
        log.error("Can't keep the deck that loaded: %{public}s", error.what());
    }
}

std::optional<ConfigFolder::Outcome>
ConfigFolder::check(const std::vector<PluginManifest>& builtIns, Clock::time_point now) {
    auto taken = std::make_shared<const Snapshot>(snapshot());
    if (seen_ && *seen_ == *taken) {
        return std::nullopt;
    }
    bool first = seen_ == nullptr;
    seen_ = taken;
    const Snapshot& snapshot = *taken;

    Outcome outcome;
    outcome.keys = bundledReadyMadeKeys();
    std::map<std::string, PluginCatalog::FolderResult> folders;
    for (const auto& [name, plugin] : snapshot.plugins) {
        fs::path pluginFolder = pluginsFolder() / name;
        if (!plugin.manifest) {
            folders.emplace(name, DeckFileError({"there's none; every plugin folder needs one"}));
        } else {
            try {
                PluginManifest manifest =
                    PluginManifest::fromFolder(pluginFolder, *plugin.manifest);
                manifest.revision = plugin.revision;
                folders.emplace(name, std::move(manifest));
            } catch (const DeckFileError& error) {
                folders.emplace(name, error);
            }
        }
        addReadyMadeKeys(outcome.keys, pluginFolder / "keys", plugin.keys, name + ".");
    }
    addReadyMadeKeys(outcome.keys, keysFolder(), snapshot.keys, "");

    if (first && savedDeck_) {
        if (auto bytes = readFileBytes(*savedDeck_)) {
            try {
                DeckFile deck = DeckFile::parse(*bytes, outcome.keys);
                lastGood_ = LastGood{*bytes, std::move(deck)};
                saved_ = std::move(*bytes);
            } catch (const DeckFileError&) {
                // A saved deck that no longer decodes is no fallback; nothing to report.
            }
        }
    }

    // The deck data: none for a deck.json that is missing or can't be read.
    std::optional<std::string> data;
    std::optional<std::string> bytes;
    switch (snapshot.deck) {
    case Snapshot::Deck::absent:
        outcome.fileMissing = true;
        bytes = std::string(defaultDeckText());
        break;
    case Snapshot::Deck::unreadable:
        outcome.errors.push_back("deck.json: can't be read");
        break;
    case Snapshot::Deck::bytes:
        data = snapshot.deckBytes;
        bytes = snapshot.deckBytes;
        break;
    }

    std::optional<DeckFile> decoded;
    std::vector<std::string> catalogWarnings;
    if (bytes) {
        try {
            decoded = DeckFile::parse(*bytes, outcome.keys);
            auto checked = quorvane::check(*decoded, builtIns, folders);
            outcome.errors = std::move(checked.errors);
            catalogWarnings = std::move(checked.warnings);
        } catch (const DeckFileError& error) {
            outcome.errors = error.problems();
        }
    }

    outcome.warnings = std::move(catalogWarnings);
    for (const auto& [name, problems] : outcome.keys.problems) {
        outcome.warnings.insert(outcome.warnings.end(), problems.begin(), problems.end());
    }
    for (const auto& [name, result] : folders) {
        if (const auto* failure = std::get_if<DeckFileError>(&result)) {
            for (const auto& problem : failure->problems()) {
                outcome.warnings.push_back("plugins/" + name + "/plugin.json5: " + problem);
            }
        }
    }

    if (decoded && outcome.errors.empty()) {
        if (data) {
            keep(*data);
        }
        lastGood_ = LastGood{data, *decoded};
        outcome.deck = std::move(*decoded);
        outcome.loaded = true;
    } else if (lastGood_) {
        outcome.deck = lastGood_->deck;
        // An unreadable deck.json never counts as the deck shown.
        outcome.loaded = snapshot.deck != Snapshot::Deck::unreadable && lastGood_->data == data;
    } else {
        outcome.deck = standard();
        outcome.loaded = false;
    }

    outcome.catalog = quorvane::check(outcome.deck, builtIns, folders).catalog;
    outcome.checked = now;
    outcome.folder = folder_;
    return outcome;
}

} // namespace quorvane
