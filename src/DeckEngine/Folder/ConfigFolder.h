#pragma once

#include "DeckEngine/Folder/PluginCatalog.h"
#include "DeckEngine/Folder/PluginHost.h"
#include "DeckEngine/Folder/PluginManifest.h"
#include "DeckEngine/Folder/ReadyMadeKeysLoading.h"
#include "DeckEngine/Language/DeckFile.h"
#include "DeckEngine/Language/ReadyMadeKeys.h"
#include "DeckEngine/Language/Value.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The deck folder (~/.config/quorvane): deck.json, keys/ and plugins/<name>/, read into one
// checked outcome whenever what it holds changed. Keeps the last deck that loaded, in memory
// and in `savedDeck`, so that a broken edit or a restart with a broken deck.json leaves the
// phones showing the last deck that worked. Main actor only.
class ConfigFolder {
public:
    using Clock = std::chrono::system_clock;

    // What one reading of the folder found.
    struct Outcome {
        // The deck to show.
        DeckFile deck;
        // The deck shown is the one deck.json holds now.
        bool loaded = false;
        // What keeps the current deck.json from loading; empty when it loaded.
        std::vector<std::string> errors;
        // Problems that don't keep it from loading.
        std::vector<std::string> warnings;
        // The plugins, checked against the deck shown.
        PluginCatalog catalog;
        // Every ready-made key read, with problems and replacements.
        ReadyMadeKeys keys;
        // There is no deck.json; the default deck text stood in for it.
        bool fileMissing = false;
        Clock::time_point checked;
        std::filesystem::path folder;

        // A few lines on the deck and the terminal tools, for the app's diagnostics.
        std::string diagnostics(const std::map<std::string, PluginHost::Report>& reports,
                                const std::map<std::string, Value>& values,
                                const std::optional<std::string>& selected) const;

        bool operator==(const Outcome&) const = default;
    };

    // `savedDeck` keeps the last deck that loaded across runs; none keeps nothing.
    ConfigFolder(std::filesystem::path folder, std::optional<std::filesystem::path> savedDeck);

    // Writes the default deck to deck.json, creating the folder, when nothing is there. Throws
    // when the folder or the file can't be made.
    void createIfMissing() const;

    // The outcome of the folder as it is now, or none when it is as the previous check saw it.
    // The first check also reads `savedDeck`.
    std::optional<Outcome> check(const std::vector<PluginManifest>& builtIns,
                                 Clock::time_point now);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path deckFile() const { return folder_ / "deck.json"; }
    std::filesystem::path pluginsFolder() const { return folder_ / "plugins"; }
    std::filesystem::path keysFolder() const { return folder_ / "keys"; }

    // The state of the program files that a plugin's `run` names, one line per regular file:
    // the word, its size and its modification time. Words beginning with "-" are skipped;
    // relative ones are taken in `pluginFolder`.
    static std::string revisionText(const std::filesystem::path& pluginFolder,
                                    const std::vector<std::string>& run);

private:
    struct Snapshot;
    struct LastGood {
        // None for the default deck shown for a missing deck.json.
        std::optional<std::string> data;
        DeckFile deck;
    };

    struct Reading;
    struct Shown;
    // The plugin folders' manifests (or why they don't load) by name, and every ready-made key.
    struct Plugins {
        std::map<std::string, PluginCatalog::FolderResult> folders;
        ReadyMadeKeys keys;
    };

    Snapshot snapshot();
    Plugins readPlugins(const Snapshot& snapshot) const;
    // The last deck that loaded in an earlier run, as `savedDeck` holds it.
    void restoreSavedDeck(const ReadyMadeKeys& keys);
    static Reading readDeck(const Snapshot& snapshot, const Plugins& plugins,
                            const std::vector<PluginManifest>& builtIns);
    // The deck read when it loads (keeping it as the last good one), else the last good one,
    // else the standard deck.
    Shown show(Reading reading, const Plugins& plugins,
               const std::vector<PluginManifest>& builtIns);
    void keep(const std::string& data);

    std::filesystem::path folder_;
    std::optional<std::filesystem::path> savedDeck_;
    std::shared_ptr<const Snapshot> seen_;
    std::optional<LastGood> lastGood_;
    std::optional<std::string> saved_;
    // The run words of each manifest's bytes, kept so that an unchanged manifest is not decoded
    // again to find its revision.
    std::map<std::string, std::pair<std::string, std::optional<std::vector<std::string>>>> runs_;
};

} // namespace quorvane
