#pragma once

#include "DeckEngine/Language/DeckFileError.h"
#include "DeckEngine/Language/KeySpec.h"
#include "DeckEngine/Language/Page.h"
#include "DeckEngine/Language/PluginSetting.h"
#include "DeckEngine/Language/ReadyMadeKeys.h"
#include "DeckEngine/Language/StatusLook.h"
#include "DeckEngine/Language/Trigger.h"
#include "DeckModel/DeckHaptics.h"
#include "DeckModel/DeckLayout.h"
#include "Workspaces/AgentStatus.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The model of deck.json.
struct DeckFile {
    DeckLayout layout = DeckLayout::fit();
    DeckHaptics haptics = DeckHaptics::medium;
    // Keys shown on every page.
    std::vector<KeySpec> dock;
    // A phone starts on "home".
    std::map<std::string, Page> pages;
    std::map<AgentStatus, StatusLook> statuses;
    std::vector<Trigger> triggers;
    std::map<std::string, PluginSetting> plugins;
    // The ready-made keys known when the deck was read; never written in the file.
    ReadyMadeKeyMap readyMade;
    // Whether keys that repeat over "elsewhere" show anything.
    bool showElsewhere = true;

    DeckFile() = default;
    DeckFile(DeckLayout layout, std::vector<KeySpec> dock, std::map<std::string, Page> pages,
             std::map<AgentStatus, StatusLook> statuses = {}, std::vector<Trigger> triggers = {},
             std::map<std::string, PluginSetting> plugins = {}, ReadyMadeKeyMap readyMade = {})
        : layout(std::move(layout)), dock(std::move(dock)), pages(std::move(pages)),
          statuses(std::move(statuses)), triggers(std::move(triggers)), plugins(std::move(plugins)),
          readyMade(std::move(readyMade)) {}

    // Decodes deck text strictly, stopping at the first fault; `readyMade` stays empty.
    // Throws DeckFileError with that one problem.
    static DeckFile decode(std::string_view text);

    // Decodes, fills `readyMade` from `keys` and runs the deck checks. Throws DeckFileError
    // with the decoding problem, or with every problem of the checks.
    static DeckFile parse(std::string_view text, const ReadyMadeKeys& keys);

    // Whether some page key, resolved, repeats over exactly "elsewhere".
    bool usesElsewhere() const;
    bool showsElsewhere() const { return showElsewhere && usesElsewhere(); }

    // Why the dock does not fit `layout`, or none.
    std::optional<std::string> layoutProblem(const DeckLayout& layout) const;

    bool operator==(const DeckFile&) const = default;
};

} // namespace quorvane
