/*
 * Builds the plain-text diagnostics report and carries settings changes into deck.json. The
 * setters that change the file each hand editDeckFile a function from old text to new text, and
 * editDeckFile reads, edits, checks, writes and reloads in that order, so a text that doesn't
 * parse is never written. A failure is kept in settingsProblem_, which the report also reads,
 * until a later change succeeds. The layout preview goes to deck_ alone and leaves the file as it
 * is.
 */
#include "AgentHooks/HookSettings.h"
#include "App/Bridge.h"
#include "App/SystemVersion.h"
#include "DeckEngine/Folder/BundledKeys.h"
#include "DeckEngine/Language/DeckFileError.h"
#include "DeckEngine/Language/DeckFileText.h"
#include "DeckEngine/Language/DefaultDeck.h"
#include "Platform/FileBytes.h"

namespace quorvane {

std::string Bridge::diagnosticsText() const {
    std::vector<std::string> lines;
    lines.push_back("Quorvane " + std::string(version) + " (" + std::string(build) +
                    ") · protocol 1");
    lines.push_back(systemVersionText());
    std::string listener = "ready";
    // A setup problem wins over the listener's own state; "ready" stays only when neither has
    // something to tell.
    if (serverProblem_) {
        listener = "TLS setup failed";
    } else if (auto message = server_->listenerState().message()) {
        listener = *message;
    }
    lines.push_back("Listener: " + listener);
    const auto& phones = server_->pairedPhones();
    auto connected = std::count_if(phones.begin(), phones.end(),
                                   [](const DeckServer::PairedPhone& p) { return p.connected; });
    // With three paired phones of which one is connected this gives "Phones: 1 connected, 3
    // paired".
    lines.push_back("Phones: " + std::to_string(connected) + " connected, " +
                    std::to_string(phones.size()) + " paired");
    const auto& rows = agents_->connections();
    auto enabled = std::count_if(rows.begin(), rows.end(),
                                 [](const Agents::Connection& row) { return row.connected; });
    lines.push_back("Agent hooks: " + std::to_string(enabled) + " enabled, intake " +
                    (agents_->listening() ? "ready" : "unavailable"));
    // From here on a line appears only when its condition holds, so a report without trouble stays
    // short.
    if (server_->needsPairingSave()) {
        lines.push_back("Pairing save pending");
    }
    if (agents_->storageFailed()) {
        lines.push_back("Session storage failed");
    }
    if (settingsProblem_) {
        lines.push_back("Settings save failed");
    }
    if (agents_->problem()) {
        lines.push_back("Hook settings failed");
    }
    if (agents_->codexInDaemon()) {
        lines.push_back("Codex daemon reported an unplaced session");
    }
    if (outcome_) {
        lines.push_back(outcome_->diagnostics(host_->reports(Clock::now()), host_->values(),
                                              deck_->workspacesPlugin()));
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? "" : "\n") + lines[i];
    }
    return text;
}

// Returns true once the change is in the file and the deck was reloaded, false when anything on
// the way threw. Either way it publishes, so the windows see the new problem or its end.
bool Bridge::editDeckFile(const Edit& edit) {
    const std::filesystem::path file = setup_.deckFolder / "deck.json";
    try {
        std::error_code missing;
        const bool exists = std::filesystem::exists(file, missing);
        std::string text;
        if (exists) {
            auto bytes = readFileBytes(file);
            if (!bytes) {
                throw std::runtime_error("The file “deck.json” couldn’t be opened.");
            }
            text = std::move(*bytes);
        } else {
            text = std::string(defaultDeckText());
        }
        const ReadyMadeKeys& keys = outcome_ ? outcome_->keys : bundledReadyMadeKeys();
        std::string edited = edit(text);
        // Called only for its exception: the parsed deck is thrown away, but a bad edit stops
        // here, before the write.
        DeckFile::parse(edited, keys);
        // An edit that changes nothing leaves an existing file alone. A missing file is written
        // even when the edit returned the default text unchanged.
        if (!(exists && edited == text)) {
            HookSettings::overwrite(file, edited);
        }
    } catch (const std::exception& error) {
        std::string message = error.what();
        // A deck file error carries a list of problems, shown one per line: "a" and "b" become
        // "Not saved: a", then "b" on the next line.
        if (const auto* problems = dynamic_cast<const DeckFileError*>(&error)) {
            message.clear();
            for (const auto& problem : problems->problems()) {
                message += (message.empty() ? "" : "\n") + problem;
            }
        }
        settingsProblem_ = "Not saved: " + message;
        log_.error("Settings couldn't change the deck file: %{public}s", std::string(error.what()));
        publish();
        return false;
    }
    // Cleared before publish, so that the published state no longer carries the failure of an
    // earlier attempt.
    settingsProblem_.reset();
    reloadDeck();
    publish();
    return true;
}

bool Bridge::setDeckLayout(const DeckLayout& layout) {
    return editDeckFile([&](std::string_view text) { return DeckFileText::setting(layout, text); });
}

bool Bridge::setDeckHaptics(DeckHaptics haptics) {
    return editDeckFile(
        [&](std::string_view text) { return DeckFileText::setting(haptics, text); });
}

bool Bridge::setShowsElsewhere(bool shows) {
    const ReadyMadeKeys& keys = outcome_ ? outcome_->keys : bundledReadyMadeKeys();
    return editDeckFile(
        [&](std::string_view text) { return DeckFileText::showingElsewhere(shows, text, keys); });
}

void Bridge::previewLayout(std::optional<DeckLayout> layout) {
    deck_->setPreviewLayout(std::move(layout));
}

} // namespace quorvane
