/*
 * Stands in for the application behind a window, so that a UI test can compare what the window
 * asked for with a list of plain lines. A test passes the result of `actions()` to the window,
 * uses the window, then reads `calls` and `previews`. The callbacks hold a pointer to this object,
 * so it must stay in place and outlive the window that uses them.
 */
#pragma once

// BridgeActions that record each call as one line, and answer deck edits with `saves`.
#include "App/BridgeActions.h"
#include "DeckModel/DeckHaptics.h"

#include <string>
#include <vector>

namespace quorvane::testing {

struct FakeActions {
    std::vector<std::string> calls;
    // Read at the time of each edit, so a test can switch it between two edits.
    bool saves = true;
    std::string diagnosticsText = "Quorvane 0.1.0";
    // Kept apart from `calls`: a preview adds no line there, and an empty entry is a preview that
    // ended.
    std::vector<std::optional<DeckLayout>> previews;

    // No layout gives "none", 3 columns by 2 rows give "3x2", and a layout without a grid gives
    // "fit".
    static std::string layoutText(const std::optional<DeckLayout>& layout) {
        if (!layout) {
            return "none";
        }
        if (auto grid = layout->grid()) {
            return std::to_string(grid->columns) + "x" + std::to_string(grid->rows);
        }
        return "fit";
    }

    BridgeActions actions() {
        BridgeActions a;
        a.choose = [this](std::optional<std::string> tool) {
            calls.push_back("choose " + tool.value_or("automatic"));
        };
        a.forgetPhone = [this](std::string phone) { calls.push_back("forget " + phone); };
        a.retryPairingSave = [this] { calls.push_back("retryPairingSave"); };
        a.startPairing = [this] { calls.push_back("startPairing"); };
        a.stopPairing = [this] { calls.push_back("stopPairing"); };
        a.setHooks = [this](std::string agent, bool on) {
            calls.push_back("setHooks " + agent + (on ? " on" : " off"));
        };
        a.setDeckLayout = [this](DeckLayout layout, BridgeActions::Done done) {
            calls.push_back("setDeckLayout " + layoutText(layout));
            // Answers before the action returns, so the window has its result without an event
            // loop running.
            done(saves);
        };
        a.setDeckHaptics = [this](DeckHaptics haptics, BridgeActions::Done done) {
            calls.push_back("setDeckHaptics " + std::string(deckHapticsTexts.text(haptics)));
            done(saves);
        };
        a.setShowsElsewhere = [this](bool shows, BridgeActions::Done done) {
            // The first literal is made a std::string because two C strings cannot be joined with
            // +.
            calls.push_back(std::string("setShowsElsewhere ") + (shows ? "true" : "false"));
            done(saves);
        };
        a.previewLayout = [this](std::optional<DeckLayout> layout) { previews.push_back(layout); };
        a.diagnostics = [this](std::function<void(std::string)> done) {
            calls.push_back("diagnostics");
            done(diagnosticsText);
        };
        a.quit = [this] { calls.push_back("quit"); };
        return a;
    }
};

} // namespace quorvane::testing
