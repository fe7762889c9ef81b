// Every hook input under inputs/<agent id>/, saved from the real agent as its hook helper got it,
// is named "<nn>-<event>-<change>.json": the event that the agent named on the helper's command
// line and the change of the session that the agent's state at that moment implies ("working",
// "blocked", "idle", "error", "ended" or "none").
#include "AgentHooks/AgentEvent.h"
#include "Support/FileText.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace quorvane {
namespace {

using testing::fileText;

namespace fs = std::filesystem;

std::string changeText(const std::optional<AgentEvent::Change>& change) {
    if (!change) {
        return "none";
    }
    if (std::holds_alternative<AgentEvent::Ended>(*change)) {
        return "ended";
    }
    return std::string(sessionStateTexts.text(std::get<SessionState>(*change)));
}

TEST(HookInputs, EachRealInputGivesTheChangeItsNameGives) {
    std::vector<fs::path> files;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(QUORVANE_TEST_DATA) / "AgentHooks/inputs")) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    // One session per agent's folder: the agent keeps its id through the conversation.
    std::map<std::string, std::set<std::string>> sessions;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string agent = file.parent_path().filename().string();
        const std::string stem = file.stem().string();
        const std::size_t first = stem.find('-');
        const std::size_t last = stem.rfind('-');
        ASSERT_TRUE(first != std::string::npos && last > first)
            << "name the change the input implies: <nn>-<event>-<change>.json";
        const std::string event = stem.substr(first + 1, last - first - 1);
        const std::string input = fileText(file);
        HookLine line = HookLine::make({.agent = agent, .name = event, .input = input});
        std::optional<AgentEvent> parsed = AgentEvent::from(line);
        ASSERT_TRUE(parsed.has_value()) << "no event";
        EXPECT_EQ(changeText(parsed->change), stem.substr(last + 1));
        EXPECT_EQ(parsed->cwd.value_or(""), line.text("cwd") ? *line.text("cwd") : "");
        sessions[agent].insert(parsed->session);
    }
    for (const auto& [agent, ids] : sessions) {
        EXPECT_EQ(ids.size(), 1u) << agent;
    }
}

} // namespace
} // namespace quorvane
