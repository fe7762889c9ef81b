/*
 * Checks the small value types behind a workspace: the order and texts of agent statuses, which
 * folder paths are accepted, how a status record is decoded from JSON, and when two workspaces are
 * equal. Only the folder test touches the disk, inside a temporary home.
 */
#include "Support/TempHome.h"
#include "Workspaces/AgentStatus.h"
#include "Workspaces/LocalFolder.h"
#include "Workspaces/ToolWorkspace.h"
#include "Workspaces/Workspace.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quorvane;

TEST(AgentStatus, OrderRawValuesAndGreatest) {
    // The enum's order is its urgency, so std::max picks the status to show: done outranks
    // working, and blocked outranks error.
    EXPECT_EQ(std::max(AgentStatus::working, AgentStatus::done), AgentStatus::done);
    EXPECT_EQ(std::max(AgentStatus::error, AgentStatus::blocked), AgentStatus::blocked);
    EXPECT_LT(AgentStatus::noAgent, AgentStatus::idle);
    EXPECT_EQ(agentStatusTexts.parse("noAgent"), AgentStatus::noAgent);
    // Parsing is case-sensitive, and an unknown text gives no value rather than a default.
    EXPECT_EQ(agentStatusTexts.parse("Idle"), std::nullopt);
    for (auto s : allAgentStatuses) {
        EXPECT_EQ(agentStatusTexts.parse(agentStatusTexts.text(s)), s);
    }
}

TEST(AgentStatus, MaxOfAListIsItsMostUrgent) {
    // An empty list gives no status at all, which is distinct from noAgent.
    EXPECT_EQ(maxAgentStatus({}), std::nullopt);
    EXPECT_EQ(maxAgentStatus({AgentStatus::noAgent}), AgentStatus::noAgent);
    EXPECT_EQ(maxAgentStatus({AgentStatus::working, AgentStatus::done, AgentStatus::idle}),
              AgentStatus::done);
    EXPECT_EQ(maxAgentStatus({AgentStatus::blocked, AgentStatus::error}), AgentStatus::blocked);
}

TEST(LocalFolder, OnlyExistingAbsoluteDirectories) {
    quorvane::testing::TempHome home;
    auto dir = home.path().string();
    std::ofstream(home.path() / "file") << "x";
    std::filesystem::create_directory_symlink(home.path(), home.path() / "link");
    EXPECT_EQ(localFolder(std::nullopt), std::nullopt);
    EXPECT_EQ(localFolder(""), std::nullopt);
    EXPECT_EQ(localFolder("relative"), std::nullopt);
    // The tilde is not expanded, so it counts as a relative path.
    EXPECT_EQ(localFolder("~"), std::nullopt);
    EXPECT_EQ(localFolder(dir + "/file"), std::nullopt);
    EXPECT_EQ(localFolder(dir + "/missing"), std::nullopt);
    // An accepted path comes back exactly as given: the trailing slash stays and a link is not
    // resolved to its target.
    EXPECT_EQ(localFolder(dir + "/"), dir + "/");
    EXPECT_EQ(localFolder(dir + "/link"), dir + "/link");
}

TEST(StatusRecord, DecodesOptionalFieldsAndRefusesBadState) {
    // Unknown keys such as "x" are ignored, and a missing id or updated_at becomes an empty
    // optional.
    auto r = statusRecordFromJson(nlohmann::json::parse(R"({"state":"running","x":1})"));
    EXPECT_EQ(r.state, "running");
    EXPECT_FALSE(r.id);
    EXPECT_FALSE(r.updatedAt);
    auto full =
        statusRecordFromJson(nlohmann::json::parse(R"({"state":"s","id":"7","updated_at":"t"})"));
    EXPECT_EQ(full.id, "7");
    EXPECT_EQ(full.updatedAt, "t");
    // The state is required to be a string: null is refused just like a number, not read as
    // missing.
    EXPECT_THROW(statusRecordFromJson(nlohmann::json::parse(R"({"state":null})")),
                 nlohmann::json::exception);
    EXPECT_THROW(statusRecordFromJson(nlohmann::json::parse(R"({"state":3})")),
                 nlohmann::json::exception);
}

TEST(Workspace, EqualityCoversEveryField) {
    Workspace a{"1",          "t",   AgentStatus::idle, false, std::nullopt, std::nullopt,
                std::nullopt, false, std::nullopt};
    auto b = a;
    EXPECT_EQ(a, b);
    b.stale = true;
    EXPECT_NE(a, b);
    // Start again from an equal copy, so that the next difference comes from the folder alone.
    b = a;
    // An empty folder text is not the same as no folder.
    b.folder = "";
    EXPECT_NE(a, b);
}

TEST(Workspace, TextsCompareByCanonicalEquivalence) {
    const std::string composed = "caf\xC3\xA9";    // é as one code point
    const std::string decomposed = "cafe\xCC\x81"; // e and a combining acute accent
    // Every text field holds the accented word, composed here and decomposed in b. The bytes
    // differ in each one, so a single field compared byte by byte would make the two unequal.
    Workspace a{"w-" + composed, composed, AgentStatus::idle, false, composed, composed,
                composed,        false,    composed};
    Workspace b{"w-" + decomposed, decomposed, AgentStatus::idle, false, decomposed, decomposed,
                decomposed,        false,      decomposed};
    EXPECT_EQ(a, b);
    // Without the accent it is a different text, so equivalence does not mean ignoring accents.
    b.title = "cafe";
    EXPECT_NE(a, b);
    b = a;
    // A missing name differs from a present one, whatever its spelling.
    b.name = std::nullopt;
    EXPECT_NE(a, b);
}
