/*
 * Reads the deck folder into a snapshot of plain bytes and, only when it differs from the previous
 * one, decodes it into an outcome. ConfigFolder::check runs the steps in a fixed order: snapshot,
 * readPlugins, restoreSavedDeck on the first call, readDeck, show. The plugins' keys come before
 * the deck because decoding a deck takes the ready-made keys. A deck that loads becomes lastGood_
 * and is written to savedDeck_; one that doesn't is replaced by lastGood_ or the standard deck,
 * while its errors still go out.
 */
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

// What one pass over the disk found, not yet decoded, so that comparing two of them tells whether
// there is anything new to decode. A change on disk that no field here reflects goes unnoticed by
// check.
struct ConfigFolder::Snapshot {
    // Absent and unreadable are kept apart: the default deck text stands in for an absent
    // deck.json, while an unreadable one is an error.
    enum class Deck { absent, unreadable, bytes };

    struct Plugin {
        // None when plugin.json5 is missing or can't be read.
        std::optional<std::string> manifest;
        // Makes a snapshot differ when a plugin's program file changes though plugin.json5 does
        // not. Empty when `run` names no regular file or the manifest gives no run words.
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

// deck.json as one snapshot holds it (the default deck text when it is missing), decoded and
// checked against the plugins.
struct ConfigFolder::Reading {
    // The bytes of deck.json; none when it is missing or can't be read.
    std::optional<std::string> data;
    bool missing = false;
    bool unreadable = false;
    // None when it can't be read or doesn't decode.
    std::optional<DeckFile> deck;
    PluginCatalog catalog;
    // What keeps it from loading, and the checks' problems that don't.
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// The deck to show, whether it is the one deck.json holds, and the plugins checked against it.
struct ConfigFolder::Shown {
    DeckFile deck;
    bool loaded = false;
    PluginCatalog catalog;
};

namespace {

const Log log("deck");

constexpr mode_t deckFileMode = 0644;

// The last resort of show, when no deck has loaded yet. Built once from the bundled keys alone, so
// key files in the deck folder have no effect on it.
const DeckFile& standard() {
    static const DeckFile deck = standardDeck(bundledReadyMadeKeys());
    return deck;
}

bool isFolder(const fs::path& path) {
    // stat follows links, so a link to a folder counts as a plugin folder too.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string timeText(const struct timespec& time) {
    char text[64];
    // The nanoseconds are padded to nine digits: 5 seconds and 42 nanoseconds give "5.000000042".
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
        // The reason is dropped here because folderResult decodes the same bytes again and reports
        // it.
        return std::nullopt;
    }
}

// A plugin folder's manifest with its revision, or why it doesn't load.
PluginCatalog::FolderResult folderResult(const fs::path& pluginFolder,
                                         const std::optional<std::string>& manifest,
                                         const std::string& revision) {
    if (!manifest) {
        return DeckFileError({"there's none; every plugin folder needs one"});
    }
    try {
        PluginManifest decoded = PluginManifest::fromFolder(pluginFolder, *manifest);
        // The revision comes from the program files, not from the manifest's bytes, so it has to
        // be added after decoding.
        decoded.revision = revision;
        return decoded;
    } catch (const DeckFileError& error) {
        return error;
    }
}

// The deck's own warnings, then the ready-made keys' problems, then the plugin folders' that
// failed to load.
std::vector<std::string>
allWarnings(std::vector<std::string> warnings, const ReadyMadeKeys& keys,
            const std::map<std::string, PluginCatalog::FolderResult>& folders) {
    for (const auto& [name, problems] : keys.problems) {
        warnings.insert(warnings.end(), problems.begin(), problems.end());
    }
    for (const auto& [name, result] : folders) {
        if (const auto* failure = std::get_if<DeckFileError>(&result)) {
            for (const auto& problem : failure->problems()) {
                // Each problem gets its file's place in front, as in "plugins/git/plugin.json5:
                // there's none; every plugin folder needs one".
                warnings.push_back("plugins/" + name + "/plugin.json5: " + problem);
            }
        }
    }
    return warnings;
}

} // namespace

ConfigFolder::ConfigFolder(fs::path folder, std::optional<fs::path> savedDeck)
    : folder_(std::move(folder)), savedDeck_(std::move(savedDeck)) {}

void ConfigFolder::createIfMissing() const {
    struct stat info {};
    // lstat does not follow links, so a deck.json that links to a missing file still counts as
    // there and is not replaced.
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
        // A bare command such as "python3" is looked for in the plugin folder, not on the PATH;
        // when no such file is there, the word adds nothing.
        fs::path path = expanded.starts_with("/") ? fs::path(expanded) : pluginFolder / expanded;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (!revision.empty()) {
            revision += '\n';
        }
        // A run.sh of 120 bytes changed at 1700000000 seconds and 5 nanoseconds gives "run.sh 120
        // 1700000000.000000005".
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
            // Something is there but gives no bytes, for example a folder named deck.json.
            snapshot.deck = Snapshot::Deck::unreadable;
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        snapshot.deck = Snapshot::Deck::unreadable;
    }
    snapshot.keys = readKeyFiles(keysFolder());

    // Built anew on each pass, so that the entries of plugin folders that are gone drop out of
    // runs_.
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
            // The known words count only for the very same manifest bytes. A manifest that failed
            // to decode is remembered too, with none as its words, and is not tried again here
            // until it changes.
            if (known != runs_.end() && known->second.first == *plugin.manifest) {
                run = known->second.second;
            } else {
                run = runWords(pluginFolder, *plugin.manifest);
            }
            if (run) {
                // Worked out even when the manifest is a known one, since the program files can
                // change on their own.
                plugin.revision = revisionText(pluginFolder, *run);
            }
            runs.emplace(name, std::make_pair(*plugin.manifest, std::move(run)));
        }
        // Done without a manifest too: the folder's keys still load, and the entry lets
        // folderResult report that the manifest is missing.
        plugin.keys = readKeyFiles(pluginFolder / "keys");
        snapshot.plugins.emplace(name, std::move(plugin));
    }
    runs_ = std::move(runs);
    return snapshot;
}

void ConfigFolder::keep(const std::string& data) {
    // Comparing with saved_ avoids writing the same bytes again when only a plugin or a key file
    // changed.
    if (!savedDeck_ || saved_ == data) {
        return;
    }
    try {
        fs::create_directories(savedDeck_->parent_path());
        writeFileAtomically(*savedDeck_, data, deckFileMode);
        // Set only after the write went through, so a failed write is tried again the next time a
        // deck loads. The failure itself is logged and does not stop the check.
        saved_ = data;
    } catch (const std::exception& error) {
        log.error("Can't keep the deck that loaded: %{public}s", error.what());
    }
}

ConfigFolder::Plugins ConfigFolder::readPlugins(const Snapshot& snapshot) const {
    // This copies the bundled keys, so adding the folder's keys leaves the shared ones as they
    // were.
    Plugins plugins{.folders = {}, .keys = bundledReadyMadeKeys()};
    for (const auto& [name, plugin] : snapshot.plugins) {
        fs::path pluginFolder = pluginsFolder() / name;
        plugins.folders.emplace(name, folderResult(pluginFolder, plugin.manifest, plugin.revision));
        // A plugin's keys carry its name: those in plugins/git/keys get the prefix "git.". The
        // folder's own keys, added last, get none, just like the bundled ones.
        addReadyMadeKeys(plugins.keys, pluginFolder / "keys", plugin.keys, name + ".");
    }
    addReadyMadeKeys(plugins.keys, keysFolder(), snapshot.keys, "");
    return plugins;
}

void ConfigFolder::restoreSavedDeck(const ReadyMadeKeys& keys) {
    std::optional<std::string> bytes = savedDeck_ ? readFileBytes(*savedDeck_) : std::nullopt;
    if (!bytes) {
        return;
    }
    try {
        // Decoded with the keys as they are now, not as they were when the deck was saved. Its use
        // of plugins is not checked here; show does that if it falls back on this deck.
        DeckFile deck = DeckFile::parse(*bytes, keys);
        lastGood_ = LastGood{*bytes, std::move(deck)};
        // deck.json usually holds these same bytes, and then keep has nothing to write. The bytes
        // are moved only now because lastGood_ took its copy on the line above.
        saved_ = std::move(*bytes);
    } catch (const DeckFileError&) {
        // A saved deck that no longer decodes is no fallback; nothing to report.
    }
}

ConfigFolder::Reading ConfigFolder::readDeck(const Snapshot& snapshot, const Plugins& plugins,
                                             const std::vector<PluginManifest>& builtIns) {
    Reading reading;
    std::string bytes;
    switch (snapshot.deck) {
    case Snapshot::Deck::absent:
        // `data` stays none, which tells show not to write the default text to the saved deck.
        reading.missing = true;
        bytes = defaultDeckText();
        break;
    case Snapshot::Deck::unreadable:
        reading.unreadable = true;
        reading.errors.push_back("deck.json: can't be read");
        return reading;
    case Snapshot::Deck::bytes:
        reading.data = snapshot.deckBytes;
        bytes = snapshot.deckBytes;
        break;
    }
    try {
        // Two ways to fail: a decoding error leaves `deck` empty, while problems found by the
        // check leave it set and fill `errors`. This is why show tests both.
        reading.deck = DeckFile::parse(bytes, plugins.keys);
        auto checked = quorvane::check(*reading.deck, builtIns, plugins.folders);
        reading.catalog = std::move(checked.catalog);
        reading.errors = std::move(checked.errors);
        reading.warnings = std::move(checked.warnings);
    } catch (const DeckFileError& error) {
        reading.errors = error.problems();
    }
    return reading;
}

ConfigFolder::Shown ConfigFolder::show(Reading reading, const Plugins& plugins,
                                       const std::vector<PluginManifest>& builtIns) {
    if (reading.deck && reading.errors.empty()) {
        if (reading.data) {
            keep(*reading.data);
        }
        // Copies the deck, since the next line moves it away. The default deck for a missing
        // deck.json becomes the last good one as well, with no data.
        lastGood_ = LastGood{reading.data, *reading.deck};
        return Shown{std::move(*reading.deck), true, std::move(reading.catalog)};
    }
    const DeckFile& deck = lastGood_ ? lastGood_->deck : standard();
    // An unreadable deck.json never counts as the deck shown.
    bool loaded = lastGood_ && !reading.unreadable && lastGood_->data == reading.data;
    // Checked afresh, because the catalog in `reading` belongs to the deck that failed. Only the
    // catalog is taken; the errors and warnings sent out are about deck.json.
    return Shown{deck, loaded, quorvane::check(deck, builtIns, plugins.folders).catalog};
}

std::optional<ConfigFolder::Outcome>
ConfigFolder::check(const std::vector<PluginManifest>& builtIns, Clock::time_point now) {
    auto taken = std::make_shared<const Snapshot>(snapshot());
    // Only the folder's content is compared: other `builtIns` with an unchanged folder still give
    // none.
    if (seen_ && *seen_ == *taken) {
        return std::nullopt;
    }
    bool first = seen_ == nullptr;
    seen_ = taken;

    Plugins plugins = readPlugins(*taken);
    // Has to come after readPlugins, whose keys it needs, and before show, which may fall back on
    // the deck it restores.
    if (first) {
        restoreSavedDeck(plugins.keys);
    }
    Reading reading = readDeck(*taken, plugins, builtIns);
    // These are taken out before `reading` is moved into show.
    bool missing = reading.missing;
    std::vector<std::string> errors = reading.errors;
    std::vector<std::string> warnings =
        allWarnings(std::move(reading.warnings), plugins.keys, plugins.folders);
    Shown shown = show(std::move(reading), plugins, builtIns);
    return Outcome{
        .deck = std::move(shown.deck),
        .loaded = shown.loaded,
        .errors = std::move(errors),
        .warnings = std::move(warnings),
        .catalog = std::move(shown.catalog),
        .keys = std::move(plugins.keys),
        .fileMissing = missing,
        .checked = now,
        .folder = folder_,
    };
}

} // namespace quorvane
